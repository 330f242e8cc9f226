/*
 * Works out a vertex's lit colour without drawing it. current() copies the enabled lights, the
 * front material and the light model out of OpenGL, and colour() uses just that copy, so a
 * snapshot goes stale when a light or the material changes. OpenGL hands back light positions and
 * spot directions already in eye space, which is why the points and normals given to colour() must
 * be in eye space too.
 */
#include "render/fixed_lighting.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>

namespace {
constexpr float noCutoff = 180.0f;
constexpr float degreesToRadians = 3.14159265358979323846f / 180.0f;
// Closer than this to a step (in cosine or in n.L), float rounding in the driver may fall
// on the other side of it.
constexpr float stepMargin = 1.0e-4f;

float dot3(const float a[3], const float b[3])
{
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

// A zero vector stays zero, so a vertex exactly at a light gets n.L = 0 instead of a division by
// zero.
void normalise(float v[3])
{
    float length = std::sqrt(dot3(v, v));
    if (length > 0.0f)
        for (int i = 0; i < 3; ++i)
            v[i] /= length;
}
}

FixedLighting FixedLighting::current()
{
    FixedLighting f;
    float rgba[4];
    float sceneAmbient[4], emission[4];
    glGetFloatv(GL_LIGHT_MODEL_AMBIENT, sceneAmbient);
    glGetMaterialfv(GL_FRONT, GL_EMISSION, emission);
    glGetMaterialfv(GL_FRONT, GL_AMBIENT, rgba);
    std::copy(rgba, rgba + 3, f.materialAmbient);
    glGetMaterialfv(GL_FRONT, GL_DIFFUSE, rgba);
    std::copy(rgba, rgba + 3, f.materialDiffuse);
    glGetMaterialfv(GL_FRONT, GL_SPECULAR, rgba);
    std::copy(rgba, rgba + 3, f.materialSpecular);
    glGetMaterialfv(GL_FRONT, GL_SHININESS, &f.shininess);
    GLint local = 0;
    glGetIntegerv(GL_LIGHT_MODEL_LOCAL_VIEWER, &local);
    f.localViewer = local != 0;
    for (int i = 0; i < 3; ++i)
        f.emissionAndAmbient[i] = emission[i] + f.materialAmbient[i] * sceneAmbient[i];

    for (int i = 0; i < maxLights; ++i) {
        const GLenum id = GL_LIGHT0 + i;
        if (!glIsEnabled(id))
            continue;
        // Enabled lights are packed from slot 0: with only GL_LIGHT1 and GL_LIGHT2 on, they take
        // slots 0 and 1, and the bits in Sides follow the slots.
        Light& l = f.lights[f.lightCount++];
        glGetLightfv(id, GL_AMBIENT, rgba);
        std::copy(rgba, rgba + 3, l.ambient);
        glGetLightfv(id, GL_DIFFUSE, rgba);
        std::copy(rgba, rgba + 3, l.diffuse);
        glGetLightfv(id, GL_SPECULAR, rgba);
        std::copy(rgba, rgba + 3, l.specular);
        glGetLightfv(id, GL_POSITION, l.position);
        glGetLightfv(id, GL_SPOT_DIRECTION, l.spotDirection);
        normalise(l.spotDirection);
        glGetLightfv(id, GL_SPOT_EXPONENT, &l.spotExponent);
        float cutoff = noCutoff;
        glGetLightfv(id, GL_SPOT_CUTOFF, &cutoff);
        // No cosine is below -1, so -2 marks a light without a cone, and colour() tells it by a
        // test against -1.5.
        l.spotCosCutoff = cutoff >= noCutoff ? -2.0f : std::cos(cutoff * degreesToRadians);
        glGetLightfv(id, GL_CONSTANT_ATTENUATION, &l.attenuation[0]);
        glGetLightfv(id, GL_LINEAR_ATTENUATION, &l.attenuation[1]);
        glGetLightfv(id, GL_QUADRATIC_ATTENUATION, &l.attenuation[2]);
    }
    return f;
}

void FixedLighting::colour(const float eye[3], const float normal[3], float rgb[3], Sides* sides) const
{
    float sum[3] = {emissionAndAmbient[0], emissionAndAmbient[1], emissionAndAmbient[2]};
    Sides s;
    for (int i = 0; i < lightCount; ++i) {
        const Light& l = lights[i];
        float toLight[3];
        float factor = 1.0f;  // attenuation and spot
        // A w of 0 means a direction, with no distance to weaken the light. Otherwise the distance
        // is taken before toLight is normalised; with attenuation 1, 0.01, 0 a light 100 away
        // counts half.
        if (l.position[3] != 0.0f) {
            for (int k = 0; k < 3; ++k)
                toLight[k] = l.position[k] / l.position[3] - eye[k];
            const float distance = std::sqrt(dot3(toLight, toLight));
            normalise(toLight);
            factor = 1.0f
                / (l.attenuation[0] + l.attenuation[1] * distance
                    + l.attenuation[2] * distance * distance);
        } else {
            std::copy(l.position, l.position + 3, toLight);
            normalise(toLight);
        }
        if (l.spotCosCutoff > -1.5f) {
            const float fromLight[3] = {-toLight[0], -toLight[1], -toLight[2]};
            const float c = dot3(fromLight, l.spotDirection);
            s.nearStep = s.nearStep || std::fabs(c - l.spotCosCutoff) < stepMargin;
            // A 60-degree cutoff gives 0.5: c = 0.4 lies outside and loses the light's ambient
            // share too, while c = 0.6 with exponent 2 multiplies the factor by 0.36.
            if (c < l.spotCosCutoff) {
                factor = 0.0f;
            } else {
                s.mask |= 1u << (2 * i);
                if (l.spotExponent != 0.0f)
                    factor *= std::pow(c, l.spotExponent);
            }
        }
        const float nDotL = dot3(normal, toLight);
        s.nearStep = s.nearStep || std::fabs(nDotL) < stepMargin;
        float specular = 0.0f;
        if (nDotL > 0.0f) {
            // Slot i uses bits 2i and 2i + 1, so slot 1 inside its spot and above the horizon adds
            // 4 + 8 = 12.
            s.mask |= 1u << (2 * i + 1);
            float half[3];
            if (localViewer) {
                float toEye[3] = {-eye[0], -eye[1], -eye[2]};
                normalise(toEye);
                for (int k = 0; k < 3; ++k)
                    half[k] = toLight[k] + toEye[k];
            } else {
                // An infinite viewer lies along +z from every point, so the direction to the eye
                // is (0, 0, 1).
                half[0] = toLight[0];
                half[1] = toLight[1];
                half[2] = toLight[2] + 1.0f;
            }
            normalise(half);
            const float nDotH = std::max(0.0f, dot3(normal, half));
            // pow(x, 1) is x itself; the flat surfaces shine that way.
            specular = shininess == 0.0f ? 1.0f : shininess == 1.0f ? nDotH : std::pow(nDotH, shininess);
        }
        const float diffuse = std::max(0.0f, nDotL);
        for (int k = 0; k < 3; ++k)
            sum[k] += factor
                * (l.ambient[k] * materialAmbient[k] + diffuse * l.diffuse[k] * materialDiffuse[k]
                    + specular * l.specular[k] * materialSpecular[k]);
    }
    // Clamped once, after all lights are added; clamping each light's share would change the sum.
    for (int k = 0; k < 3; ++k)
        rgb[k] = std::min(1.0f, std::max(0.0f, sum[k]));
    if (sides)
        *sides = s;
}
