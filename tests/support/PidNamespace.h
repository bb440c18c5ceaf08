#pragma once

#include <gtest/gtest.h>

// Tests that let the monitor end processes run inside a private PID namespace that the test
// made itself, under a shell that is the namespace's PID 1; there the process table holds
// nothing but that shell, the test and the test's own children.
//
//   TEST(Suite, Name) {
//       RVX_REQUIRE_PRIVATE_PID_NAMESPACE();
//       ... the case itself, now inside ...
//   }

enum class PidNamespaceRun {
    Inside,       // go on: this is the namespace
    RanInside,    // the case ran again inside; its outcome has been checked
    Unavailable,  // no namespace can be made here
};

// Inside a namespace this test created: Inside (a failure if the namespace is not ours or the
// test is its PID 1). Outside: runs this very test case again inside a new namespace.
PidNamespaceRun RunInPrivatePidNamespace();

#define RVX_REQUIRE_PRIVATE_PID_NAMESPACE()                               \
    do {                                                                  \
        switch (RunInPrivatePidNamespace()) {                             \
            case PidNamespaceRun::Inside:                                 \
                break;                                                    \
            case PidNamespaceRun::RanInside:                              \
                return;                                                   \
            case PidNamespaceRun::Unavailable:                            \
                GTEST_SKIP() << "private PID namespaces are not allowed"; \
        }                                                                 \
    } while (0)
