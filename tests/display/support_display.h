#pragma once
// Shared pieces of the layout form tests: the application object, a program folder in
// a temporary directory with its media folder, and the default error handler's output.
#include "dialogmainform.h"
#include "event_loop_wait.h"
#include "widget_input.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QWidget>

#include <functional>
#include <memory>

// A sample media file of the source tree (resources/media/<name>).
QString sampleMedia(const QString& name);

// A program living in a fresh temporary folder: Application::ExeName() points at
// <folder>/Plakatix, the media folder <folder>/data/ exists and the messages of the
// default error handler are collected in `errors`. The unit's globals start as at
// program start and are put back afterwards.
class LayoutTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    QString programFolder() const;
    QString mediaFolder() const;
    QString ownIniPath() const;     // <folder>/Plakatix.ini
    QString layoutFilePath() const; // <folder>/Plakatix_dat.ini
    // Copies a sample into the media folder under the given name.
    void addMedia(const QString& sample, const QString& asName);
    void writeFile(const QString& path, const QByteArray& bytes);
    QByteArray readFile(const QString& path) const;

    // A form of the given mode and type, built and loaded like the entries do, shown
    // (not modally) at the given client size.
    std::unique_ptr<TfmDisplaySetup> openForm(std::uint8_t mode, int type, int width, int height,
                                              const QString& clientName = QStringLiteral("Client 1"));

    QTemporaryDir dir;
    QStringList errors;
};
