#include <gtest/gtest.h>

#include "util/base64.h"

namespace quorvane::util {
namespace {

TEST(Base64, RoundTripsEveryTailLength) {
    std::string bytes;
    for (int i = 0; i < 300; ++i) {
        auto text = base64_encode(bytes);
        auto back = base64_decode(text);
        ASSERT_TRUE(back) << back.error();
        EXPECT_EQ(*back, bytes);
        bytes += static_cast<char>(i * 37);
    }
    EXPECT_EQ(base64_encode("foob"), "Zm9vYg==");
    EXPECT_EQ(base64_encode("fooba"), "Zm9vYmE=");
}

TEST(Base64, AppendsAfterWhatIsThere) {
    for (std::string prefix : {std::string(), std::string("{\"b64\":\""), std::string(40, 'p')}) {
        for (std::size_t n = 0; n < 40; ++n) {
            std::string bytes(n, '\xa5');
            std::string out = prefix;
            base64_append(bytes, out);
            EXPECT_EQ(out, prefix + base64_encode(bytes)) << prefix.size() << " " << n;
        }
    }
}

TEST(Base64, StrictDecodingNamesTheFault) {
    struct Case {
        const char* text;
        const char* error;
    };
    const Case cases[] = {
        {"Zm9vYg", "invalid length 6, not a multiple of 4"},
        {"Zm9", "invalid length 3, not a multiple of 4"},
        {"Zm9v!mE=", "invalid symbol '!' at offset 4"},
        {"Zm9v\nmE=", "invalid symbol byte 0x0a at offset 4"},
        {"Zm9vYh==", "non-canonical last symbol at offset 5"},
        {"Zm9vYmF=", "non-canonical last symbol at offset 6"},
        {"Zm=vYmE=", "misplaced padding at offset 2"},
        {"====", "misplaced padding at offset 0"},
        {"Zm9v-_==", "invalid symbol '-' at offset 4"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        auto r = base64_decode(c.text);
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error(), c.error);
    }
    EXPECT_EQ(base64_decode("").value(), "");
}

}  // namespace
}  // namespace quorvane::util
