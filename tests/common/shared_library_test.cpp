// Binding a library's functions by name: a library or a function that is not there is
// an error that names it, never a crash later.
#include <gtest/gtest.h>

#include <png.h>

#include <string>

#include "common/shared_library.h"

namespace zelmor {
namespace {

TEST(SharedLibrary, AbsentLibraryAndAbsentFunctionAreNamed) {
    const auto absent = SharedLibrary::Open("libzelmor-absent.so.0");
    ASSERT_FALSE(absent);
    EXPECT_EQ(absent.error().code, ErrorCode::NotFound);
    EXPECT_NE(absent.error().message.find("libzelmor-absent.so.0"), std::string::npos) << absent.error().message;

    auto png = SharedLibrary::Open(ZELMOR_PNG_SONAME);
    ASSERT_TRUE(png) << png.error().message;
    unsigned (*accessVersion)() = nullptr;
    void (*first)() = nullptr;
    void (*second)() = nullptr;
    png->Bind("png_access_version_number", accessVersion);
    ASSERT_TRUE(png->Bound());
    EXPECT_EQ(accessVersion(), unsigned{PNG_LIBPNG_VER});
    png->Bind("png_zelmor_first_absent", first).Bind("png_zelmor_second_absent", second);
    EXPECT_EQ(first, nullptr);
    EXPECT_EQ(second, nullptr);
    const auto bound = png->Bound();
    ASSERT_FALSE(bound);
    EXPECT_EQ(bound.error().message, std::string("共享库 ") + ZELMOR_PNG_SONAME + " 缺少函数 png_zelmor_first_absent");
}

}  // namespace
}  // namespace zelmor
