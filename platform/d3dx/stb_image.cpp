// Our one build of stb_image (Debian's libstb-dev, 2.27) with only the decoders
// the loader uses: BMP and TGA. Nothing here reads files itself (STBI_NO_STDIO);
// image_file.cpp hands it the bytes through callbacks that notice a read past
// the end of the file.
//
// How an assertion inside stb becomes a refusal instead of an abort:
// exceptions must not travel through C code, and setjmp/longjmp would skip
// stb's own clean-up, so STBI_ASSERT(x) is a plain early return: when x is
// false the function that asserts returns 0. In the decoders compiled here
// every function with an assertion returns an int (0 = failure, or a harmless
// pixel value of 0 in stbi__shiftsigned) or a pointer (0 = "no image", which
// the caller turns into a refusal). A function returning void or a struct
// would not compile with this macro, so a later stb that puts an assertion in
// such a function breaks the build here rather than misbehaving at run time.
// Most of these assertions guard stb's own invariants; the header checks in
// image_checks.cpp make sure stb only ever sees the layouts it handles well,
// so none of them should fire on any file.
#define STBI_ONLY_BMP
#define STBI_ONLY_TGA
#define STBI_NO_STDIO
#define STBI_NO_LINEAR
#define STBI_NO_HDR
// The loader refuses anything larger long before stb sees it; this is the
// second fence.
#define STBI_MAX_DIMENSIONS 16384
#define STBI_ASSERT(x) \
    do {               \
        if (!(x)) return 0; \
    } while (0)
#define STB_IMAGE_IMPLEMENTATION
#include <stb/stb_image.h>
