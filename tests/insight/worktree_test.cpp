#include "insight/worktree.h"

#include <gtest/gtest.h>

#include <fstream>

#include "support/run_program.h"
#include "support/scoped_env.h"
#include "support/temp_home.h"

namespace quorvane::insight {
namespace {

namespace fs = std::filesystem;

TEST(WorktreeScript, QuotesTheFolderOnly) {
    auto script = build_worktree_probe_script("a'b");
    EXPECT_TRUE(script.starts_with("cd 'a'\\''b' 2>/dev/null || exit 9; git rev-parse --git-dir 2>/dev/null || exit 9; "))
        << script;
    EXPECT_TRUE(build_worktree_probe_script("x \"$`y").starts_with("cd 'x \"$`y' 2>/dev/null"));
    EXPECT_EQ(script.find('\n'), std::string::npos);
    EXPECT_TRUE(script.ends_with("| head -n 201; fi"));
}

std::string output(std::initializer_list<std::string_view> lines) {
    std::string out;
    for (auto l : lines) out.append(l).append("\n");
    return out;
}

TEST(WorktreeParse, EmptyRecordCases) {
    for (std::string text : {std::string(), std::string("/r/.git/worktrees/w\n"), output({".git", " .git ", "main", "1", "2"})}) {
        SCOPED_TRACE(text);
        EXPECT_EQ(worktree_parse(text), WorktreeInfo{});
    }
}

TEST(WorktreeParse, HeaderLines) {
    auto bare = worktree_parse("/r/.git/worktrees/w\n/r/.git");
    EXPECT_TRUE(bare.is_worktree);
    EXPECT_EQ(bare.repo, "/r");
    EXPECT_EQ(bare.branch, "");
    EXPECT_EQ(bare.untracked, 0u);
    EXPECT_FALSE(bare.merged || bare.truncated);

    struct Count {
        std::string text;
        std::uint32_t value;
    };
    const Count counts[] = {{"3", 3}, {" +7 ", 7}, {"-1", 0}, {"1.5", 0}, {"abc", 0}, {"4294967295", 4294967295u}, {"4294967296", 0}, {"+", 0}, {"", 0}};
    for (const auto& c : counts) {
        SCOPED_TRACE(c.text);
        auto info = worktree_parse(output({"a", "b", "br", c.text, c.text}));
        EXPECT_EQ(info.untracked, c.value);
        EXPECT_EQ(info.modified, c.value);
    }
    auto both = worktree_parse(output({"a", "b", "br", "3", "12"}));
    EXPECT_EQ(both.untracked, 3u);
    EXPECT_EQ(both.modified, 12u);

    struct Repo {
        std::string common_dir, repo;
    };
    const Repo repos[] = {{"/home/u/proj/.git", "/home/u/proj"}, {"C:/proj/.git/", "C:/proj"}, {"C:\\proj\\.git", "C:\\proj"}, {"/srv/proj.git", "/srv/proj.git"}};
    for (const auto& r : repos) {
        SCOPED_TRACE(r.common_dir);
        EXPECT_EQ(worktree_parse(output({"x", r.common_dir})).repo, r.repo);
    }
}

TEST(WorktreeParse, Sections) {
    auto info = worktree_parse(output({"a", "b", "main", "0", "1", "--8<--merged", " main2", "Main", "--8<--status",
                                       " M file.c\r", "?? new  ", "", "--8<--diff", " a.c | 2 +-", "--8<--other",
                                       "main"}));
    EXPECT_TRUE(info.merged);
    EXPECT_EQ(info.status, (std::vector<std::string>{" M file.c", "?? new"}));
    EXPECT_EQ(info.diff, (std::vector<std::string>{" a.c | 2 +-"}));
    EXPECT_FALSE(info.truncated);
    EXPECT_FALSE(worktree_parse(output({"a", "b", "main", "0", "0", "--8<--merged", "main2", "Main"})).merged);

    for (std::size_t lines : {200u, 201u}) {
        for (const char* section : {"--8<--status", "--8<--diff"}) {
            SCOPED_TRACE(std::to_string(lines) + section);
            std::string text = output({"a", "b", "br", "0", "0", section});
            for (std::size_t i = 0; i < lines; ++i) text += "line " + std::to_string(i) + "\n";
            auto got = worktree_parse(text);
            const auto& list = std::string_view(section) == "--8<--status" ? got.status : got.diff;
            EXPECT_EQ(list.size(), 200u);
            EXPECT_EQ(list.back(), "line 199");
            EXPECT_EQ(got.truncated, lines == 201);
        }
    }
}

TEST(WorktreeParse, WrittenInKeyOrder) {
    WorktreeInfo info{true, "/r", "feat", 2, 1, true, {"?? x"}, {" a | 1 +"}, false};
    EXPECT_EQ(worktree_info_json(info).dump(),
              R"({"isWorktree":true,"repo":"/r","branch":"feat","modified":2,"untracked":1,"merged":true,)"
              R"("status":["?? x"],"diff":[" a | 1 +"],"truncated":false})");
}

// A real repository with a linked worktree made by the test.
struct WorktreeProbeTest : ::testing::Test {
    test::TempDir dir;
    fs::path repo = dir.path() / "repo";

    void git(const std::vector<std::string>& args, const fs::path& in) {
        std::vector<std::string> argv = {"/usr/bin/git", "-C", in.string(), "-c", "user.name=T", "-c", "user.email=t@example.com"};
        argv.insert(argv.end(), args.begin(), args.end());
        auto r = test::run_program(argv, "");
        ASSERT_EQ(r.exit_code, 0) << r.err;
    }
    void SetUp() override {
        fs::create_directories(repo);
        git({"init", "-q", "-b", "main"}, repo);
        std::ofstream(repo / "a.txt") << "a\n";
        git({"add", "a.txt"}, repo);
        git({"commit", "-q", "-m", "first"}, repo);
    }
};

TEST_F(WorktreeProbeTest, LinkedWorktreeAndMainFolder) {
    git({"worktree", "add", "-q", "-b", "feat", (repo / "wt").string()}, repo);
    std::ofstream(repo / "wt" / "new.txt") << "n\n";
    auto info = probe_worktree_local((repo / "wt").string());
    ASSERT_TRUE(info) << info.error();
    EXPECT_TRUE(info->is_worktree);
    EXPECT_EQ(info->branch, "feat");
    EXPECT_EQ(info->untracked, 1u);
    EXPECT_EQ(info->modified, 0u);
    EXPECT_TRUE(info->merged);
    EXPECT_EQ(info->repo, fs::canonical(repo).string());
    EXPECT_EQ(info->status, (std::vector<std::string>{"?? new.txt"}));

    auto main_folder = probe_worktree_local(repo.string());
    ASSERT_TRUE(main_folder) << main_folder.error();
    EXPECT_EQ(*main_folder, WorktreeInfo{});
    auto missing = probe_worktree_local((dir.path() / "none").string());
    ASSERT_TRUE(missing) << missing.error();
    EXPECT_EQ(*missing, WorktreeInfo{});
}

TEST_F(WorktreeProbeTest, AFolderNameIsNeverRunAsCommands) {
    const fs::path odd = dir.path() / "a'b$(touch pwned)";
    git({"worktree", "add", "-q", "-b", "odd", odd.string()}, repo);
    fs::path start = fs::current_path();
    fs::current_path(dir.path());
    auto info = probe_worktree_local(odd.string());
    fs::current_path(start);
    ASSERT_TRUE(info) << info.error();
    EXPECT_TRUE(info->is_worktree);
    EXPECT_EQ(info->branch, "odd");
    for (const auto& place : {dir.path(), odd, repo, start}) EXPECT_FALSE(fs::exists(place / "pwned")) << place;
}

TEST_F(WorktreeProbeTest, NoShellOnThePath) {
    test::ScopedEnv no_path("PATH", "/nonexistent");
    auto info = probe_worktree_local(repo.string());
    ASSERT_FALSE(info);
    EXPECT_EQ(info.error(), "cannot run git: No such file or directory (os error 2)");
}

}  // namespace
}  // namespace quorvane::insight
