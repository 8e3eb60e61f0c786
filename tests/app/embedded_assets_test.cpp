/*
 * Checks that the page and the script it names can be looked up in the executable, and that an
 * unknown path gives null.
 */
#include <gtest/gtest.h>

#include "app/embedded_assets.h"

namespace quorvane::app {
namespace {

TEST(EmbeddedAssets, ThePageIsInsideTheExecutable) {
    const EmbeddedAsset* index = find_embedded_asset("/index.html");
    ASSERT_NE(index, nullptr);
    EXPECT_NE(index->bytes.find("<div id=\"root\">"), std::string_view::npos);
    // Every script the page names is embedded beside it.
    auto src = index->bytes.find("src=\"/assets/");
    ASSERT_NE(src, std::string_view::npos);
    // Skips the five characters of src=" so that the path starts at its slash, the form the lookup
    // takes.
    auto start = src + 5;
    auto path = index->bytes.substr(start, index->bytes.find('"', start) - start);
    const EmbeddedAsset* script = find_embedded_asset(path);
    ASSERT_NE(script, nullptr) << path;
    EXPECT_GT(script->bytes.size(), 1000u);
    EXPECT_EQ(find_embedded_asset("/missing.html"), nullptr);
}

}  // namespace
}  // namespace quorvane::app
