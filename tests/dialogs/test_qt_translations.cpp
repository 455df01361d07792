// Qt's own texts (the buttons of message boxes and confirmations, the file
// dialogs) must speak German like the rest of the program.
#include <QCoreApplication>
#include <QMessageBox>
#include <QPushButton>

#include <gtest/gtest.h>

#include "QtTranslations.h"

TEST(QtTranslations, ConfirmationButtonsAndFileDialogSpeakGerman) {
  ASSERT_TRUE(InstallGermanQtTranslations())
      << "qtbase_de.qm not found (package qt6-translations-l10n)";
  QMessageBox Box(QMessageBox::Question, QStringLiteral("KP-Zentrovia"),
                  QStringLiteral("Frage?"), QMessageBox::Yes | QMessageBox::No);
  EXPECT_EQ(Box.button(QMessageBox::Yes)->text().remove(QLatin1Char('&')),
            QStringLiteral("Ja"));
  EXPECT_EQ(Box.button(QMessageBox::No)->text().remove(QLatin1Char('&')),
            QStringLiteral("Nein"));
  EXPECT_EQ(QCoreApplication::translate("QFileDialog", "Save As"),
            QStringLiteral("Speichern unter"));
}

TEST(QtTranslations, InstallingTwiceKeepsOneTranslator) {
  ASSERT_TRUE(InstallGermanQtTranslations());
  ASSERT_TRUE(InstallGermanQtTranslations());
  EXPECT_EQ(QCoreApplication::translate("QFileDialog", "Save As"),
            QStringLiteral("Speichern unter"));
}
