#pragma once

// Sets the material of both faces: one colour for ambient, diffuse and specular.
void setMaterial(const float colour[4], float shininess);

// Both faces, with ambient and diffuse from one colour and a separate specular colour.
void setMaterial(const float ambientDiffuse[4], const float specular[4], float shininess);
