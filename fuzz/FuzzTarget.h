// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

// Each fuzz target defines LLVMFuzzerTestOneInput. Built with clang and libFuzzer it is fuzzed;
// built with ReplayMain.cpp it replays the committed corpus in every test run.
#include <cstddef>
#include <cstdint>

#include <QByteArray>
#include <cstdio>
#include <cstdlib>

// A property the input broke: the fuzzer keeps the input as a finding.
#define FUZZ_CHECK(condition)                                                                       \
    do {                                                                                            \
        if (!(condition)) {                                                                         \
            std::fprintf(stderr, "%s:%d: fuzz check failed: %s\n", __FILE__, __LINE__, #condition); \
            std::abort();                                                                           \
        }                                                                                           \
    } while (false)

inline QByteArray fuzzBytes(const std::uint8_t* data, std::size_t size)
{
    return QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
}
