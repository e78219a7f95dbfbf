// The test framework on top of the platform's common headers, compiled once per build for every
// test executable.
#pragma once

#include "precompiled_std.h"

#include <gtest/gtest.h>
