/*
 * Bundles the module, font-library and picture comparisons of two images into one value.
 */
#include "edit/image_comparison.h"

namespace zelmor {

ImageComparison CompareWholeImages(ByteView a, const ModuleTable& tableA, ByteView b, const ModuleTable& tableB) {
    return {CompareImages(a, tableA, b, tableB), CompareFontLibraries(a, tableA, b, tableB),
            ComparePictures(a, tableA, b, tableB)};
}

}  // namespace zelmor
