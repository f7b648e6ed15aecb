// Runs a test suite once for each kind of loop the codecs may take: the plain
// loops, the vector loops without pext/pdep, and every fast loop this processor
// allows. A suite derives its fixture
// from EveryCpuPath and is instantiated with ZELVO_FOR_EVERY_CPU_PATH.
#pragma once

#include <gtest/gtest.h>

#include "core/CpuPaths.h"

namespace zelvo::testing {

class EveryCpuPath : public ::testing::TestWithParam<CpuPathMode> {
 protected:
  void SetUp() override {
    previous_ = CurrentCpuPathMode();
    SetCpuPathMode(GetParam());
  }
  void TearDown() override { SetCpuPathMode(previous_); }

 private:
  CpuPathMode previous_ = CpuPathMode::Chosen;
};

inline std::string CpuPathName(const ::testing::TestParamInfo<CpuPathMode>& info) {
  switch (info.param) {
    case CpuPathMode::Portable:
      return "Portable";
    case CpuPathMode::Vector:
      return "Vector";
    case CpuPathMode::Every:
      return "Fast";
    case CpuPathMode::Chosen:
      break;
  }
  return "Chosen";
}

}  // namespace zelvo::testing

#define ZELVO_FOR_EVERY_CPU_PATH(Suite)                                                                       \
  INSTANTIATE_TEST_SUITE_P(                                                                                   \
      Paths, Suite,                                                                                           \
      ::testing::Values(zelvo::CpuPathMode::Portable, zelvo::CpuPathMode::Vector, zelvo::CpuPathMode::Every), \
      zelvo::testing::CpuPathName)
