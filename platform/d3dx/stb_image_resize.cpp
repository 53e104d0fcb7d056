// Our one build of stb_image_resize, used for the triangle and box filters.
// Its assertions only check the arguments we pass, which resample.cpp keeps
// valid (sizes of at least 1, four float channels, clamp edges).
#define STB_IMAGE_RESIZE_IMPLEMENTATION
#include <stb/stb_image_resize.h>
