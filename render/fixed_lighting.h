#pragma once

// OpenGL 1.1's lighting equation worked out on the processor, from the lighting state OpenGL
// holds: the enabled lights with their colours, eye-space positions, spots and attenuation,
// the front material, the scene ambient and the local or infinite viewer. The colour it gives
// a vertex is the one the fixed function gives it, up to float rounding.
struct FixedLighting {
    struct Light {
        float ambient[3], diffuse[3], specular[3];
        float position[4];   // eye space
        float spotDirection[3];  // eye space, of unit length
        float spotExponent;
        float spotCosCutoff;  // -2 for no spot
        float attenuation[3];  // constant, linear, quadratic
    };

    // What a vertex's colour depends on beside the smooth terms: on which side of a spot's
    // cone and of its light's horizon it lies. Across such a step the colour jumps.
    struct Sides {
        unsigned mask = 0;     // a bit for inside each spot, one for each light above the horizon
        bool nearStep = false;  // within rounding of a step, so OpenGL may take the other side
    };

    static constexpr int maxLights = 8;
    Light lights[maxLights];
    int lightCount = 0;
    float emissionAndAmbient[3];  // emission + material ambient x scene ambient
    float materialAmbient[3], materialDiffuse[3], materialSpecular[3];
    float shininess = 0.0f;
    bool localViewer = false;

    // The state OpenGL has now.
    static FixedLighting current();

    // RGB in 0..1, clamped as OpenGL clamps it, at an eye-space point with a unit normal.
    void colour(const float eye[3], const float normal[3], float rgb[3], Sides* sides) const;
};
