/*
 * Hands colours and shininess straight to OpenGL; the one-colour form passes its colour on as the
 * specular one too, so both set the same properties.
 */
#include "render/material.h"

#include <GL/gl.h>

void setMaterial(const float colour[4], float shininess)
{
    setMaterial(colour, colour, shininess);
}

void setMaterial(const float ambientDiffuse[4], const float specular[4], float shininess)
{
    glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, ambientDiffuse);
    glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, ambientDiffuse);
    glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, specular);
    glMaterialf(GL_FRONT_AND_BACK, GL_SHININESS, shininess);
}
