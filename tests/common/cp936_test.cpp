// The converter's tables against the C library's iconv, asked here one character at a time:
// every two-byte sequence decodes, and every code point encodes, as iconv converts it; and
// GB2312 membership matches iconv's GB2312 converter.
#include <gtest/gtest.h>
#include <iconv.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/cp936.h"
#include "common/cp936_tables.h"

namespace zelmor {
namespace {

class Iconv {
public:
    Iconv(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
    ~Iconv() { iconv_close(cd_); }
    Iconv(const Iconv&) = delete;
    Iconv& operator=(const Iconv&) = delete;
    bool Ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }
    // All of `in` converted, or nothing when iconv refuses it.
    std::optional<std::string> Convert(std::string in) {
        char out[16];
        char* inp = in.data();
        std::size_t inLeft = in.size();
        char* outp = out;
        std::size_t outLeft = sizeof out;
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        if (iconv(cd_, &inp, &inLeft, &outp, &outLeft) == static_cast<std::size_t>(-1) || inLeft != 0) return std::nullopt;
        return std::string(out, sizeof out - outLeft);
    }

private:
    iconv_t cd_;
};

std::string Utf32(char32_t cp) { return std::string(reinterpret_cast<const char*>(&cp), 4); }

TEST(Cp936, EveryPairDecodesAsIconvDecodesIt) {
    Iconv toUtf32("UTF-32LE", "CP936");
    ASSERT_TRUE(toUtf32.Ok());
    int characters = 0;
    for (int lead = 0x81; lead <= 0xFF; ++lead) {
        for (int trail = 0x40; trail <= 0xFF; ++trail) {
            const std::vector<std::uint8_t> pair{static_cast<std::uint8_t>(lead), static_cast<std::uint8_t>(trail)};
            const auto reference = toUtf32.Convert(std::string(pair.begin(), pair.end()));
            const std::u16string ours = Cp936ToUtf16(pair);
            if (reference && reference->size() == 4) {
                ++characters;
                EXPECT_EQ(Utf32ToUtf8(std::u32string(1, *reinterpret_cast<const char32_t*>(reference->data()))),
                          Utf16ToUtf8(ours))
                    << std::hex << lead << ' ' << trail;
            } else {
                // Not a character: the lead byte becomes U+FFFD and the trail is read on its own.
                EXPECT_EQ(ours.front(), u'\uFFFD') << std::hex << lead << ' ' << trail;
            }
        }
    }
    EXPECT_GT(characters, 21000);  // GBK's double-byte characters
}

TEST(Cp936, EveryCodePointEncodesAsIconvEncodesIt) {
    Iconv fromUtf32("CP936", "UTF-32LE");
    ASSERT_TRUE(fromUtf32.Ok());
    for (char32_t cp = 0x80; cp < 0x110000; ++cp) {
        if (cp >= 0xD800 && cp <= 0xDFFF) continue;
        const auto reference = fromUtf32.Convert(Utf32(cp));
        const std::vector<std::uint8_t> ours = Utf32ToCp936(std::u32string(1, cp));
        const std::string expected = reference && !reference->empty() ? *reference : std::string("?");
        ASSERT_EQ(std::string(ours.begin(), ours.end()), expected) << "U+" << std::hex << static_cast<std::uint32_t>(cp);
    }
}

TEST(Cp936, Gb2312MembershipIsIconvsGb2312) {
    Iconv gb2312("UTF-32LE", "GB2312");
    ASSERT_TRUE(gb2312.Ok());
    int members = 0;
    for (int lead = 0xA1; lead <= 0xFE; ++lead) {
        for (int trail = 0xA1; trail <= 0xFE; ++trail) {
            const bool reference = gb2312.Convert({static_cast<char>(lead), static_cast<char>(trail)}).has_value();
            members += reference;
            EXPECT_EQ(IsGb2312Pair(static_cast<std::uint8_t>(lead), static_cast<std::uint8_t>(trail)), reference)
                << std::hex << lead << ' ' << trail;
        }
    }
    EXPECT_EQ(members, 7445);  // GB2312's characters
    EXPECT_FALSE(IsGb2312Pair(0x81, 0x40));  // a GBK character outside GB2312
    EXPECT_FALSE(IsGb2312Pair(0x41, 0xA1));
}

}  // namespace
}  // namespace zelmor
