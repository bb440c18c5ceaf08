#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>
#include <QSettings>
#include <memory>
#include <optional>
#include <string>

#include "frame/KeyLocks.h"
#include "frame/MainFrame.h"
#include "frame/Profile.h"
#include "tests/support/TempDir.h"

// Lock keys as a test sets them; nothing known until it does.
class FakeKeyLocks : public KeyLockSource {
public:
    explicit FakeKeyLocks(std::optional<KeyLocks>* state) : m_state(state) {}
    std::optional<KeyLocks> read() override { return *m_state; }

private:
    std::optional<KeyLocks>* m_state;
};

// A frame in its own profile and its own current folder (for ./UserImages.bmp).
class FrameTest : public ::testing::Test {
protected:
    void SetUp() override {
        char buffer[4096];
        ASSERT_NE(getcwd(buffer, sizeof buffer), nullptr);
        m_oldCwd = buffer;
        ASSERT_EQ(chdir(m_cwd.path().c_str()), 0);
    }
    void TearDown() override {
        m_frame.reset();
        EXPECT_EQ(chdir(m_oldCwd.c_str()), 0);
    }

    CMainFrame& MakeFrame() {
        m_frame.reset();
        m_frame = std::make_unique<CMainFrame>(m_app, std::make_unique<FakeKeyLocks>(&m_locks));
        EXPECT_TRUE(m_frame->LoadFrame());
        return *m_frame;
    }

    // Closes the frame the ordinary way (saving the workspace) and makes a new one.
    CMainFrame& Restart() {
        m_frame->close();
        return MakeFrame();
    }

    static QVariant Stored(const char* key) {
        return OpenProfile()->value(QString::fromLatin1(key));
    }
    static void Store(const char* key, const QVariant& value) {
        OpenProfile()->setValue(QString::fromLatin1(key), value);
    }

    IsolatedEnvironment m_env;
    TempDir m_cwd;
    std::string m_oldCwd;
    FrameAppState m_app;
    std::optional<KeyLocks> m_locks;
    std::unique_ptr<CMainFrame> m_frame;
};
