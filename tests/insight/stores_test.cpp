#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "insight/detail/json_lines.h"
#include "insight/stores.h"
#include "support/temp_home.h"

namespace quorvane::insight {
namespace {

namespace fs = std::filesystem;

void touch(const fs::path& p) {
    fs::create_directories(p.parent_path());
    std::ofstream(p) << "{}\n";
}

std::vector<std::string> names_below(const fs::path& root) {
    std::vector<fs::path> out;
    walk_dir_files(root, out);
    std::vector<std::string> names;
    for (const auto& p : out) names.push_back(p.lexically_relative(root).string());
    std::sort(names.begin(), names.end());
    return names;
}

TEST(WalkDirFiles, CollectsOnlyTheLowerCaseJsonlExtension) {
    test::TempDir dir;
    for (const char* name : {"a.jsonl", "a.b.jsonl", "a.JSONL", "a.jsonl.tmp", "a.json", "jsonl", ".jsonl", "a.",
                             "deep/er/c.jsonl"}) {
        touch(dir.path() / name);
    }
    fs::create_directories(dir.path() / "x.jsonl");  // a folder, descended into
    touch(dir.path() / "x.jsonl" / "inner.jsonl");
    EXPECT_EQ(names_below(dir.path()),
              (std::vector<std::string>{"a.b.jsonl", "a.jsonl", "deep/er/c.jsonl", "x.jsonl/inner.jsonl"}));
}

TEST(WalkDirFiles, FollowsLinksButNotCyclesAndKeepsDanglingNames) {
    test::TempDir dir;
    fs::path root = dir.path() / "root";
    touch(dir.path() / "outside" / "o.jsonl");
    touch(root / "p" / "s.jsonl");
    fs::create_directory_symlink(dir.path() / "outside", root / "linked");       // a folder link: walked
    fs::create_symlink(dir.path() / "outside" / "o.jsonl", root / "file.link");  // judged by its own name
    fs::create_symlink(root / "missing", root / "dangling.jsonl");               // collected by name
    fs::create_directory_symlink(root, root / "p" / "back");                     // back to an ancestor
    // The same folder reached along two branches is no cycle: it is walked under both.
    fs::create_directory_symlink(dir.path() / "outside", root / "p" / "again");
    EXPECT_EQ(names_below(root), (std::vector<std::string>{"dangling.jsonl", "linked/o.jsonl", "p/again/o.jsonl",
                                                           "p/s.jsonl"}));
}

TEST(WalkDirFiles, MissingOrFileRootLeavesOutAloneAndCallsAppend) {
    test::TempDir dir;
    touch(dir.path() / "f.jsonl");
    std::vector<fs::path> out = {"kept"};
    walk_dir_files(dir.path() / "missing", out);
    walk_dir_files(dir.path() / "f.jsonl", out);
    EXPECT_EQ(out, std::vector<fs::path>{"kept"});
    walk_dir_files(dir.path(), out);
    walk_dir_files(dir.path(), out);
    EXPECT_EQ(out, (std::vector<fs::path>{"kept", dir.path() / "f.jsonl", dir.path() / "f.jsonl"}));
}


TEST(JsonGetU64, OnlyPlainNonNegativeIntegers) {
    struct Case {
        const char* json;
        std::uint64_t want;
    };
    const Case cases[] = {
        {R"({"n":5})", 5},
        {R"({"n":18446744073709551615})", 18446744073709551615ull},
        {R"({"n":9223372036854775808})", 9223372036854775808ull},
        {R"({"n":5.0})", 0},
        {R"({"n":-5})", 0},
        {R"({"n":1e3})", 0},
        {R"({"n":null})", 0},
        {R"({"n":"5"})", 0},
        {R"({"n":true})", 0},
        {R"({"m":5})", 0},
        {R"([5])", 0},
    };
    simdjson::dom::parser parser;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json);
        detail::PaddedText text{std::string(c.json)};
        simdjson::dom::element value;
        ASSERT_EQ(parser.parse(text.text().data(), text.text().size(), false).get(value), simdjson::SUCCESS);
        EXPECT_EQ(detail::json_get_u64(value, "n"), c.want);
    }
}

}  // namespace
}  // namespace quorvane::insight
