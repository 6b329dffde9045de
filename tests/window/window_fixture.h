#pragma once
// The common start of a window test: the test application, a temporary HOME whose
// Desktop folder receives the files, and a window whose messages are collected. A suite
// sets its dialog seams in its own SetUp and then calls Show().
#include <gtest/gtest.h>

#include <QString>
#include <QTabWidget>

#include <cstdlib>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "fixtures/temp_dir.h"
#include "window/compare_page.h"
#include "window/font_page.h"
#include "window/form2.h"
#include "window/picture_page.h"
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
        standardMessage = form->showMessage;
        form->showMessage = [this](const QString& text) { messages.push_back(text); };
        standardQuestion = form->askQuestion;
        // Questions are answered from `answers`; without one, as the window did before it
        // asked: a module file is replaced, a large picture taken, unsaved edits dropped.
        form->askQuestion = [this](const TForm2::Question& question) {
            questions.push_back(question.text);
            if (!answers.empty()) return *Next(answers);
            const bool goOn = question.yes == "替换" || question.yes == "仍然导入";
            return goOn ? TForm2::Answer::Yes : TForm2::Answer::No;
        };
    }

    // Shows the window off screen, after the suite has set its seams.
    void Show() {
        form->setAttribute(Qt::WA_DontShowOnScreen);
        form->show();
    }

    // A file the dialogs may offer, in the files folder.
    std::filesystem::path Write(const std::string& name, const std::vector<std::uint8_t>& bytes) {
        std::filesystem::create_directories(files);
        WriteFileBytes(files / name, bytes);
        return files / name;
    }
    static QString Q(const std::filesystem::path& path) { return QString::fromStdString(path.string()); }
    // The user turns to another page and back to the picture page, which fills it.
    void TurnToPicturePage() {
        form->PageControl1->setCurrentIndex(0);
        form->PageControl1->setCurrentIndex(3);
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
    std::vector<QString> questions;
    std::deque<TForm2::Answer> answers;
    std::function<TForm2::Answer(const TForm2::Question&)> standardQuestion;  // the message box
    std::function<void(const QString&)> standardMessage;                      // likewise
};

}  // namespace zelmor::testing
