#pragma once
// The common start of a window test: the test application, a temporary HOME whose
// Desktop folder receives the files, and a window whose messages are collected. A suite
// sets its dialog seams in its own SetUp and then calls Show().
#include <gtest/gtest.h>

#include <QString>

#include <cstdlib>
#include <deque>
#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

#include "fixtures/temp_dir.h"
#include "window/form2.h"
#include "window/test_application.h"

namespace zelmor::testing {

class WindowFixture : public ::testing::Test {
protected:
    void SetUp() override {
        TestApplication();
        setenv("HOME", home.path().c_str(), 1);
        unsetenv("XDG_CONFIG_HOME");
        std::filesystem::create_directories(desktop);
        form = std::make_unique<TForm2>();
        form->showMessage = [this](const QString& text) { messages.push_back(text); };
        form->askQuestion = [this](const QString& text) {
            questions.push_back(text);
            return answerYes;
        };
    }

    // Shows the window off screen, after the suite has set its seams.
    void Show() {
        form->setAttribute(Qt::WA_DontShowOnScreen);
        form->show();
    }

    // The front of a dialog's queue of answers; nothing (a cancelled dialog) when empty.
    template <typename T>
    static std::optional<T> Next(std::deque<T>& queue) {
        if (queue.empty()) return std::nullopt;
        T next = queue.front();
        queue.pop_front();
        return next;
    }

    TempDir home;
    std::filesystem::path desktop = home.path() / "Desktop";
    std::filesystem::path files = home.path() / "files";
    std::unique_ptr<TForm2> form;
    std::vector<QString> messages;
    // The window's yes/no questions, each answered with `answerYes`.
    std::vector<QString> questions;
    bool answerYes = false;
};

}  // namespace zelmor::testing
