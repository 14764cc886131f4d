// A suite of tool tests that share one sample recording (WriteSample) of
// Frames frames, written once before its first test.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "CliHarness.h"
#include "TestFiles.h"

namespace travik_cli_test {

template <uint32_t Frames>
class SampleSuite : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        sample_ = new travik_test::ScratchFile("sample.tlog");
        WriteSample(sample_->path(), Frames);
    }
    static void TearDownTestSuite() {
        delete sample_;
        sample_ = nullptr;
    }
    // The sample's path, quoted for the tool's command line.
    static std::string Sample() { return Quote(sample_->path()); }

    static travik_test::ScratchFile* sample_;
};
template <uint32_t Frames>
travik_test::ScratchFile* SampleSuite<Frames>::sample_ = nullptr;

}  // namespace travik_cli_test
