/*
 * Tests JzBase's base64 coding against the standard vectors, every byte value, malformed text and
 * short output buffers. Both helpers call the library twice: first with a null output to learn the
 * size in n, then with a buffer of that size, trimming the result to the length actually written.
 */
#include <gtest/gtest.h>

#include <string>

#include "JzBase.h"

namespace {

std::string Encode(const std::string& in) {
    size_t n = 0;
    EXPECT_EQ(JzBase_Base64Encode(in.data(), in.size(), nullptr, &n), 0);
    std::string out(n, '\0');
    EXPECT_EQ(JzBase_Base64Encode(in.data(), in.size(), out.data(), &n), 0);
    out.resize(n);
    return out;
}

bool Decode(const std::string& in, std::string* out) {
    size_t n = 0;
    if (JzBase_Base64Decode(in.data(), in.size(), nullptr, &n) != 0) return false;
    out->assign(n, '\0');
    if (JzBase_Base64Decode(in.data(), in.size(), out->data(), &n) != 0) return false;
    out->resize(n);
    return true;
}

TEST(Base64, Rfc4648TestVectorsBothWays) {
    const std::pair<std::string, std::string> vectors[] = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"},
    };
    for (const auto& [plain, coded] : vectors) {
        EXPECT_EQ(Encode(plain), coded);
        std::string back;
        ASSERT_TRUE(Decode(coded, &back)) << coded;
        EXPECT_EQ(back, plain);
    }
    std::string all;
    for (int i = 0; i < 256; ++i) all += static_cast<char>(i);
    std::string back;
    ASSERT_TRUE(Decode(Encode(all), &back));
    EXPECT_EQ(back, all);
}

TEST(Base64, RefusesMalformedText) {
    // Refused: lengths that are not a multiple of four, whitespace, characters outside the
    // alphabet, too much padding, padding at the start or in the middle, and padding whose spare
    // bits are not zero.
    for (const char* bad : {"Zg=", "Zm9", "Zm9v\n", "Zm 9v", "Zm9*", "Z===", "=Zm9", "Zg==Zm9v",
                            "Zh==", "Zm9=" /* non-zero pad bits */}) {
        std::string out;
        EXPECT_FALSE(Decode(bad, &out)) << bad;
    }
}

TEST(Base64, SmallOutputBufferIsRefused) {
    char out[3];
    size_t n = sizeof out;
    // "foo" encodes to four characters, one more than the three allowed, and "Zm9v" decodes to
    // three bytes, one more than the two allowed.
    EXPECT_NE(JzBase_Base64Encode("foo", 3, out, &n), 0);
    n = 2;
    EXPECT_NE(JzBase_Base64Decode("Zm9v", 4, out, &n), 0);
}

}  // namespace
