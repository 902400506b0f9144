// The built file's dynamic interface: exactly the fourteen symbols, nothing
// needed but libc, no allocator imported, no C++ runtime, no RTTI.
#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <sstream>
#include <string>

#include "tests/support/test_host.h"

namespace {

// Runs command through the shell and returns what it wrote to standard output; standard error is
// not captured. If popen fails the result is an empty string and no expectation is recorded here.
std::string run(const std::string &command) {
    std::string out;
    FILE *pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return out;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
    // pclose returns the wait status, so zero means the command itself exited with 0. A failing
    // tool marks the test as failed, but the text read so far is still returned.
    EXPECT_EQ(pclose(pipe), 0) << command;
    return out;
}

std::set<std::string> words(const std::string &text, int column) {
    std::set<std::string> out;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream fields(line);
        std::string field;
        for (int i = 0; i <= column && fields >> field; ++i) {
            if (i == column) out.insert(field.substr(0, field.find('@')));
        }
    }
    return out;
}

const std::string plugin = vorl::test::pluginPath();

TEST(Abi, ExportsExactlyTheInterface) {
    // The posix format puts the symbol name first on the line, hence column 0. Comparing whole
    // sets makes an extra export fail just like a missing one.
    const std::set<std::string> defined = words(run("nm -D --defined-only --format=posix " + plugin), 0);
    const std::set<std::string> interface = {"vorlGetVersion",
                                             "vorlInitialize",
                                             "vorlSetResource",
                                             "vorlGetCommandList",
                                             "vorlPerformCommand",
                                             "vorlRelease",
                                             "nozzleCheckInit",
                                             "headCleaningInit",
                                             "headAlignmentInit",
                                             "ESC",
                                             "NUL",
                                             "SP",
                                             "SOH",
                                             "LF"};
    EXPECT_EQ(defined, interface);
}

TEST(Abi, NeedsOnlyLibc) {
    const std::string dynamic = run("readelf -d " + plugin);
    std::set<std::string> needed;
    for (size_t at = dynamic.find("Shared library: ["); at != std::string::npos;
         at = dynamic.find("Shared library: [", at + 1)) {
        // "Shared library: [" is 17 characters long, so start is the first character of the name,
        // which runs up to the closing bracket.
        const size_t start = at + 17;
        needed.insert(dynamic.substr(start, dynamic.find(']', start) - start));
    }
    for (const std::string &library : needed) {
        // rfind with position 0 can match only at the beginning, which makes it a prefix test.
        // Sanitizer builds link their own runtime, so those two libraries are accepted beside
        // libc.
        const bool sanitizer = library.rfind("libasan", 0) == 0 || library.rfind("libubsan", 0) == 0;
        EXPECT_TRUE(library == "libc.so.6" || sanitizer) << "needs " << library;
    }
}

TEST(Abi, ImportsNoAllocatorAndNoCxxRuntime) {
    const std::set<std::string> imported = words(run("nm -D --undefined-only --format=posix " + plugin), 0);
    const std::set<std::string> forbidden = {"malloc",         "calloc",   "realloc", "free",   "aligned_alloc",
                                             "posix_memalign", "memalign", "valloc",  "strdup", "strndup"};
    for (const std::string &name : imported) {
        EXPECT_EQ(forbidden.count(name), 0u) << "imports " << name;
        // In the Itanium C++ mangling, operator new and new[] begin with _Znw and _Zna; delete and
        // delete[] begin with _Zdl and _Zda.
        EXPECT_NE(name.rfind("_Zn", 0), 0u) << "imports operator new: " << name;
        EXPECT_NE(name.rfind("_Zd", 0), 0u) << "imports operator delete: " << name;
        // __cxa_finalize is provided by libc and referenced by the startup code of shared objects,
        // so it does not imply a C++ runtime.
        EXPECT_TRUE(name.rfind("__cxa_", 0) != 0 || name == "__cxa_finalize") << "imports " << name;
        EXPECT_EQ(name.find("_Unwind"), std::string::npos) << "imports " << name;
        EXPECT_EQ(name.find("personality"), std::string::npos) << "imports " << name;
    }
}

TEST(Abi, NoRttiAndNoExceptionTables) {
    const std::string symbols = run("nm " + plugin);
    // The leading space ties the match to the start of a symbol name in nm's columns. Without -D,
    // nm lists the full symbol table, so local symbols count too.
    EXPECT_EQ(symbols.find(" _ZTI"), std::string::npos) << "type_info objects present";
    EXPECT_EQ(symbols.find(" _ZTS"), std::string::npos) << "type names present";
    EXPECT_EQ(run("readelf -S -W " + plugin).find(".gcc_except_table"), std::string::npos);
}

}  // namespace
