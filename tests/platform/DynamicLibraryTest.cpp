/*
 * Checks the library wrappers with stub libraries whose paths come in as STUB_ macros. The usual
 * path is open, look up an export, call it and close, with the call made while the library is
 * still open. Whatever cannot be opened or found has to come back as null, and null has to be
 * accepted in turn by the lookup and the close.
 */
#include "platform/DynamicLibrary.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdint>

#include "support/TempDir.h"

namespace {

using RegisterFn = int32_t (*)();

// A missing export records a failure and gives 0, which neither stub is expected to return, so the
// caller's comparison fails too and nothing jumps through null.
int32_t CallRegister(void* library) {
    void* symbol = FindLibrarySymbol(library, "DllRegisterServer");
    EXPECT_NE(symbol, nullptr);
    return symbol == nullptr ? 0 : reinterpret_cast<RegisterFn>(symbol)();
}

TEST(DynamicLibraryTest, ExportedFunctionRunsAndReportsItsResult) {
    const struct {
        const char* path;
        int32_t result;
    } cases[] = {
        {STUB_POSITIVE, 7},
        {STUB_NEGATIVE, INT32_C(-2147467259)},
    };
    for (const auto& c : cases) {
        void* library = OpenLibrary(c.path);
        ASSERT_NE(library, nullptr) << c.path;
        EXPECT_EQ(CallRegister(library), c.result) << c.path;
        CloseLibrary(library);
    }
}

TEST(DynamicLibraryTest, TwoLibrariesWithTheSameExportKeepTheirOwn) {
    void* positive = OpenLibrary(STUB_POSITIVE);
    void* negative = OpenLibrary(STUB_NEGATIVE);
    ASSERT_NE(positive, nullptr);
    ASSERT_NE(negative, nullptr);
    // The library opened second is called first: a lookup that searched all loaded libraries in
    // order could answer 7 here.
    EXPECT_EQ(CallRegister(negative), INT32_C(-2147467259));
    EXPECT_EQ(CallRegister(positive), 7);
    CloseLibrary(negative);
    CloseLibrary(positive);
}

TEST(DynamicLibraryTest, MissingExportIsNull) {
    void* library = OpenLibrary(STUB_NONE);
    ASSERT_NE(library, nullptr);
    EXPECT_EQ(FindLibrarySymbol(library, "DllRegisterServer"), nullptr);
    // Shows that the library's symbols can be found, so the null above is about that one name.
    EXPECT_NE(FindLibrarySymbol(library, "SomethingElse"), nullptr);
    CloseLibrary(library);
}

TEST(DynamicLibraryTest, ReopenAfterCloseWorks) {
    for (int round = 0; round < 3; ++round) {
        void* library = OpenLibrary(STUB_POSITIVE);
        ASSERT_NE(library, nullptr) << round;
        EXPECT_EQ(CallRegister(library), 7) << round;
        CloseLibrary(library);
    }
}

TEST(DynamicLibraryTest, WhatIsNoLibraryOpensAsNull) {
    TempDir dir;
    // The literal is split because E is a hex digit: "\x7fELF" would read as the escape \x7fE.
    WriteFile(dir / "fake.so",
              "\x7f"
              "ELF but nothing more");
    WriteFile(dir / "empty.so", "");
    ASSERT_EQ(::mkdir((dir / "folder.so").c_str(), 0700), 0);
    const std::string paths[] = {
        dir / "missing.so",
        dir / "fake.so",
        dir / "empty.so",
        dir / "folder.so",
    };
    for (const auto& path : paths) {
        void* library = OpenLibrary(path);
        EXPECT_EQ(library, nullptr) << path;
        // Null is the expected handle here, so this also checks that closing null does nothing
        // harmful.
        CloseLibrary(library);
    }
}

// An empty path names no library; it must not hand out the running program instead, whose
// global scope could answer for any export.
TEST(DynamicLibraryTest, EmptyPathIsNoLibrary) {
    void* library = OpenLibrary("");
    EXPECT_EQ(library, nullptr);
    CloseLibrary(library);
}

TEST(DynamicLibraryTest, NullHandleIsAnsweredNotCrashedOn) {
    EXPECT_EQ(FindLibrarySymbol(nullptr, "DllRegisterServer"), nullptr);
    CloseLibrary(nullptr);
}

}  // namespace
