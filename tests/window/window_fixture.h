#pragma once
// The common start of a window test: the test application, a temporary HOME whose
// Desktop folder receives the files, and a window shown off screen whose dialogs answer
// from the test's script: messages, error boxes and questions are collected, and each file
// or font dialog gives the front of its queue (a cancel when the queue is empty).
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
#include "window/desktop_dialogs.h"
#include "window/font_page.h"
#include "window/form2.h"
#include "window/picture_page.h"
#include "window/test_application.h"

namespace zelmor::testing {

class WindowFixture : public ::testing::Test {
protected:
    using Answer = DesktopDialogs::Answer;
    using Question = DesktopDialogs::Question;
    using ModText = DesktopDialogs::ModText;
    using FontChoice = DesktopDialogs::FontChoice;

    void SetUp() override {
        TestApplication();
        setenv("HOME", home.path().c_str(), 1);
        unsetenv("XDG_CONFIG_HOME");
        std::filesystem::create_directories(desktop);
        desktopFolder = Q(desktop);
        form = std::make_unique<TForm2>(std::make_unique<ScriptedDialogs>(*this));
        platformDialogs = std::make_unique<QtDesktopDialogs>(form.get());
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
    QString desktopFolder;  // where the window finds the desktop

    // What the window told and asked.
    std::vector<QString> messages;
    std::vector<QString> errors;     // the error boxes
    std::vector<QString> questions;
    // Questions are answered by `answerQuestion` when set, else from `answers`; without one,
    // as the window did before it asked: a module file is replaced, a large picture taken,
    // unsaved edits dropped.
    std::deque<Answer> answers;
    std::function<Answer(const Question&)> answerQuestion;

    // The dialogs' answers and what they were opened with.
    std::deque<QString> chosen;             // OpenDialog1
    std::vector<QString> filtersSeen;       // OpenDialog1's filter each time it opened
    std::deque<QString> chosen2;            // OpenDialog2
    QString savePath;                       // SaveDialog1, every time; empty: cancelled
    int saveDialogs = 0;
    std::deque<ModText> modTexts;           // the mod's title and note
    std::vector<QString> proposedTitles;
    std::deque<QString> modPaths;           // the mod's save dialog
    std::vector<QString> proposedNames;
    std::deque<FontChoice> fontChoices;     // FontDialog1
    std::vector<FontChoice> fontDialogStarts;

    std::unique_ptr<TForm2> form;
    // The platform's own dialogs over the window, for the tests of the dialogs themselves.
    std::unique_ptr<QtDesktopDialogs> platformDialogs;

private:
    class ScriptedDialogs final : public DesktopDialogs {
    public:
        explicit ScriptedDialogs(WindowFixture& test) : test_(test) {}
        QString DesktopFolder() override { return test_.desktopFolder; }
        void ShowMessage(const QString& text) override { test_.messages.push_back(text); }
        void ShowErrorBox(const QString& text) override { test_.errors.push_back(text); }
        Answer AskQuestion(const Question& question) override {
            test_.questions.push_back(question.text);
            if (test_.answerQuestion) return test_.answerQuestion(question);
            if (!test_.answers.empty()) return *Next(test_.answers);
            const bool goOn = question.yes == "替换" || question.yes == "仍然导入";
            return goOn ? Answer::Yes : Answer::No;
        }
        std::optional<QString> OpenDialog1(const QString& filter) override {
            test_.filtersSeen.push_back(filter);
            return Next(test_.chosen);
        }
        std::optional<QString> OpenDialog2() override { return Next(test_.chosen2); }
        std::optional<QString> SaveDialog1() override {
            ++test_.saveDialogs;
            if (test_.savePath.isEmpty()) return std::nullopt;
            return test_.savePath;
        }
        std::optional<QString> ModSaveDialog(const QString& name) override {
            test_.proposedNames.push_back(name);
            return Next(test_.modPaths);
        }
        std::optional<ModText> AskModText(const ModText& proposed) override {
            test_.proposedTitles.push_back(proposed.title);
            return Next(test_.modTexts);
        }
        std::optional<FontChoice> FontDialog1(const FontChoice& current, int) override {
            test_.fontDialogStarts.push_back(current);
            return Next(test_.fontChoices);
        }

    private:
        WindowFixture& test_;
    };
};

}  // namespace zelmor::testing
