#pragma once
// Drawings the tests put in place of libwmf's in the picture reader's process: a test sets
// TestDrawingVariable to one of the names below in its environment before it loads a
// metafile, and the reader the loader starts (the test program itself, see
// tests/support/main/test_main.cpp) draws it that way. The records are still checked first.
#include <QByteArray>

inline constexpr char TestDrawingVariable[] = "PLAKATIX_TEST_DRAWING";

namespace TestDrawing {
inline constexpr char Spin[] = "spin";         // computes for ever, on several threads
inline constexpr char Block[] = "block";       // waits for ever without computing
inline constexpr char Crash[] = "crash";       // faults
inline constexpr char Allocate[] = "allocate"; // takes memory until there is none
inline constexpr char Quit[] = "quit";         // ends its process without a word
inline constexpr char Plain[] = "plain";       // a 64 x 32 picture of one colour, PlainColour
inline constexpr unsigned PlainColour = 0xFF2080C0u;
} // namespace TestDrawing

// Scoped: the drawing for the loads made while it lives.
class ScopedTestDrawing {
public:
    explicit ScopedTestDrawing(const char* name) { qputenv(TestDrawingVariable, name); }
    ~ScopedTestDrawing() { qunsetenv(TestDrawingVariable); }
    ScopedTestDrawing(const ScopedTestDrawing&) = delete;
    ScopedTestDrawing& operator=(const ScopedTestDrawing&) = delete;
};
