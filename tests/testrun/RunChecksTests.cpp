// The checks of the test run: test_outputs fails on any file of the source tree a test wrote, changed
// or removed outside the build folder (those git ignores, such as other build folders and caches,
// and those changed before the run too) and on anything left in a working folder, and on nothing
// else; test_entries fails on each case no entry runs, reading the cases each executable listed
// when it was linked and matching the entries' filters and shards as GoogleTest does.
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

namespace tandrel {
namespace {

namespace fs = std::filesystem;

// status is pclose's raw wait status, or -1 when popen could not start the shell. output holds
// standard output and standard error together.
struct ScriptRun {
    int status = -1;
    std::string output;
};

// `cmake -D<definition>... -P <script>`, as the run's entries call it.
ScriptRun runScript(const std::string& script, const std::vector<std::string>& definitions) {
    // Each word is put in single quotes so that paths with spaces reach cmake as one argument
    // each.
    std::string command = std::string("'") + TANDREL_CMAKE_COMMAND + "'";
    for (const std::string& definition : definitions)
        command += " '-D" + definition + "'";
    // 2>&1 sends the script's messages into the captured output, which the tests search.
    command += " -P '" + std::string(TANDREL_RUN_CHECKS) + "/" + script + "' 2>&1";
    ScriptRun run;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe)
        return run;
    char buffer[4096];
    // Reads in 4096-byte blocks until fread returns 0.
    for (std::size_t read; (read = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        run.output.append(buffer, read);
    // pclose gives a wait status rather than the exit code, so the tests only ever compare it with
    // 0.
    run.status = ::pclose(pipe);
    return run;
}

// Creates the parent folders first. The default truncates, and std::ios::app appends to what is
// already there.
void write(const fs::path& file, const std::string& text, std::ios::openmode mode = std::ios::trunc) {
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary | std::ios::out | mode) << text;
}

class TestOutputsCheck : public ::testing::Test {
protected:
    // Builds a source tree holding kept, changed and gone files and a git index. It also makes one
    // empty working folder under the build folder. The later append changes changed.txt before the
    // "before" step, so the check must not report that edit by itself.
    TestOutputsCheck() {
        for (const char* file : {"kept.txt", "changed.txt", "gone.txt", ".git/index"})
            write(source / file, file);
        fs::create_directories(build / "test-working-folders" / "an-entry");
        // Changed before the run, as an edit the developer has not committed.
        write(source / "changed.txt", " edited", std::ios::app);
    }
    // Runs one step of TestOutputs.cmake. "before" records the tree, and "after" compares against
    // that record.
    ScriptRun step(const char* name) {
        return runScript("TestOutputs.cmake", {"STEP=" + std::string(name), "SOURCE=" + source.string(),
                                               "BUILD=" + build.string()});
    }

    // The temporary folder sits beside the running test executable, found through /proc/self/exe.
    // The build folder lies inside the source tree, as an in-tree build does.
    TemporaryFolder root{fs::read_symlink("/proc/self/exe").parent_path()};
    fs::path source = root.path() / "source";
    fs::path build = source / "build";
};

TEST_F(TestOutputsCheck, FailsOnEveryFileTestsWroteOutsideTheBuildFolderAndOnNothingElse) {
    // Baseline: recording must succeed, and an "after" with nothing written must pass.
    ASSERT_EQ(step("before").status, 0);
    const ScriptRun clean = step("after");
    EXPECT_EQ(clean.status, 0) << clean.output;

    // What the tests may write: their build folder, git's own (the developer's commands).
    write(build / "tests" / "screenshot.png", "png");
    write(source / ".git" / "index", "staged");
    // What they must not.
    write(source / "changed.txt", " again", std::ios::app);
    // Git-ignored paths outside this build folder count as written too.
    write(source / "build-other" / "output.txt", "ignored by git");
    write(source / ".cache" / "entry", "ignored by git");
    fs::remove(source / "gone.txt");
    // A file left in an entry's working folder is matched by the message prefix alone.
    write(build / "test-working-folders" / "an-entry" / "left.txt", "left");
    const ScriptRun wrote = step("after");
    EXPECT_NE(wrote.status, 0);
    for (const char* told : {"in the source tree: changed.txt", "in the source tree: build-other/output.txt",
                             "in the source tree: .cache/entry", "removed from the source tree: gone.txt",
                             "in a working folder: "})
        EXPECT_NE(wrote.output.find(told), std::string::npos) << told << " not in:\n" << wrote.output;
    // Nothing allowed or untouched may appear anywhere in the output: the build folder's
    // screenshot, git's own index, the kept file.
    for (const char* untold : {"kept.txt", "screenshot.png", ".git"})
        EXPECT_EQ(wrote.output.find(untold), std::string::npos) << untold << " in:\n" << wrote.output;
}

// One executable's cases, and entries running some of them.
struct EntriesCase {
    // Printed by PrintTo and used as the instance's test name.
    const char* name;
    struct Entry {
        // The filter is empty when the entry runs the whole executable without --gtest_filter.
        std::string filter; // none: the whole executable
        // shards 0 means no sharding variables are set; otherwise shard is the GTEST_SHARD_INDEX.
        int shard = -1, shards = 0;
        // When false, the entry does not require the test_outputs fixture.
        bool fixture = true;
    };
    std::vector<Entry> entries;
    std::vector<std::string> missing; // the cases test_entries names, in its order
    // Whether the check must report an entry "not made by tandrel_test_entry". It is set for the
    // case whose entry lacks the fixture.
    bool misplacedEntry = false;
    friend void PrintTo(const EntriesCase& c, std::ostream* os) { *os << c.name; }
};

class TestEntriesCheck : public ::testing::TestWithParam<EntriesCase> {
protected:
    ScriptRun check(const EntriesCase& c) {
        // An empty file stands at the executable's path. Its cases come from the .cases file
        // written beside it.
        const fs::path executable = build / "tests" / "cases_tests";
        write(executable, "");
        // As --gtest_list_tests writes them: an instance's parameter after '#', a disabled case.
        write(fs::path(executable.string() + ".cases"), "Suite.\n"
                                                        "  A\n"
                                                        "  B\n"
                                                        "  DISABLED_C\n"
                                                        "Table/Param.\n"
                                                        "  Row/0  # GetParam() = one;two\n"
                                                        "  Row/1  # GetParam() = three\n"
                                                        "Other.\n"
                                                        "  Z\n");
        // The listing names the executables one per line. The script reads it as EXECUTABLES.
        const fs::path listing = build / "test-executables.txt";
        write(listing, executable.string() + "\n");
        std::string entries;
        int index = 0;
        for (const auto& entry : c.entries) {
            // Entries are named entry0, entry1 and so on. The [=[ ]=] bracket arguments keep each
            // name literal in CMake.
            const std::string name = "entry" + std::to_string(index++);
            entries += "add_test([=[" + name + "]=] \"" + executable.string() + "\"" +
                       (entry.filter.empty() ? "" : " \"--gtest_filter=" + entry.filter + "\"") + ")\n";
            std::string environment = "MESA_SHADER_CACHE_DIR=/nowhere";
            if (entry.shards > 0)
                environment += ";GTEST_TOTAL_SHARDS=" + std::to_string(entry.shards) +
                               ";GTEST_SHARD_INDEX=" + std::to_string(entry.shard);
            entries += "set_tests_properties([=[" + name + "]=] PROPERTIES  ENVIRONMENT \"" + environment +
                       "\"" + (entry.fixture ? " FIXTURES_REQUIRED \"test_outputs\"" : "") +
                       " WORKING_DIRECTORY \"" + (build / "test-working-folders" / name).string() + "\")\n";
        }
        // The top-level CTestTestfile only names the tests subfolder. The entries are found by
        // following subdirs, as CTest does.
        write(build / "CTestTestfile.cmake", "subdirs(\"tests\")\n");
        write(build / "tests" / "CTestTestfile.cmake", entries);
        return runScript("TestEntries.cmake", {"BUILD=" + build.string(), "EXECUTABLES=" + listing.string()});
    }

    TemporaryFolder root{fs::read_symlink("/proc/self/exe").parent_path()};
    fs::path build = root.path() / "build";
};

TEST_P(TestEntriesCheck, NamesEveryCaseNoEntryRuns) {
    const EntriesCase& c = GetParam();
    const ScriptRun run = check(c);
    // The check passes exactly when no case is missing and no entry is misplaced.
    EXPECT_EQ(run.status == 0, c.missing.empty() && !c.misplacedEntry) << run.output;
    for (const std::string& name :
         {"Suite.A", "Suite.B", "Table/Param.Row/0", "Table/Param.Row/1", "Other.Z"}) {
        // A missing case is reported as its full name followed by " of ". So Table/Param.Row/0
        // must appear without its "# GetParam()" suffix.
        const bool named = run.output.find(name + " of ") != std::string::npos;
        const bool expected = std::find(c.missing.begin(), c.missing.end(), name) != c.missing.end();
        EXPECT_EQ(named, expected) << name << " in:\n" << run.output;
    }
    EXPECT_EQ(run.output.find("DISABLED_C"), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find("not made by tandrel_test_entry") != std::string::npos, c.misplacedEntry)
        << run.output;
}

// Each case lists entries and then the cases expected missing. "aCaseAndTheRest" covers everything
// with a filter and its negation. "positiveAndNegative" leaves out Suite.B and both rows. The last
// case has no missing case but expects the misplaced-entry message, because its entry drops the
// fixture.
INSTANTIATE_TEST_SUITE_P(
    Entries, TestEntriesCheck,
    ::testing::Values(EntriesCase{"whole", {{""}}, {}},
                      EntriesCase{"aCaseAndTheRest", {{"Suite.A:*/Suite.A/*"}, {"-Suite.A:*/Suite.A/*"}}, {}},
                      EntriesCase{"oneCaseOnly",
                                  {{"Suite.A:*/Suite.A/*"}},
                                  {"Suite.B", "Table/Param.Row/0", "Table/Param.Row/1", "Other.Z"}},
                      EntriesCase{"wildcards", {{"Suite.?:Other.*"}, {"*Param.Row/*"}}, {}},
                      EntriesCase{"positiveAndNegative",
                                  {{"Suite.*:Other.*-Suite.B"}},
                                  {"Suite.B", "Table/Param.Row/0", "Table/Param.Row/1"}},
                      EntriesCase{"everyShard",
                                  {{"Suite.*:Other.*"}, {"*/Param.Row/*", 0, 2}, {"*/Param.Row/*", 1, 2}},
                                  {}},
                      EntriesCase{"aShardMissing",
                                  {{"Suite.*:Other.*"}, {"*/Param.Row/*", 1, 2}},
                                  {"Table/Param.Row/0", "Table/Param.Row/1"}},
                      EntriesCase{"withoutTheOutputsCheck", {{"", -1, 0, false}}, {}, true}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace tandrel
