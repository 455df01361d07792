// The review prompt's paragraphs without text take no room: the text
// follows the header band closely, and the dialog is lower by what they
// would have taken.
#include <QLabel>
#include <QPushButton>

#include <gtest/gtest.h>

#include "AboutDialog.h"
#include "AppTheme.h"
#include "ScriptedPrompts.h"

namespace {

TEST(ReviewPrompt, EmptyParagraphsTakeNoRoom) {
  TScriptedPrompts Prompts;
  TSkin Skin;
  TNagForm Form(Prompts, Skin);
  Form.Build();
  const QList<QLabel*> Texts = Form.findChildren<QLabel*>();
  // Only the paragraph with text is there, right below the header band.
  ASSERT_EQ(Texts.size(), 1);
  EXPECT_TRUE(Texts[0]->text().startsWith("Wenn Ihnen das Programm gefällt"));
  EXPECT_EQ(Texts[0]->geometry(), QRect(28, 118, 504, 64));
  EXPECT_EQ(Form.FStars->geometry(), QRect(165, 192, 230, 44));
  EXPECT_EQ(Form.size(), QSize(560, 346));
  // The buttons keep their place at the bottom.
  for (const QPushButton* Button : Form.findChildren<QPushButton*>())
    EXPECT_EQ(Button->geometry().top(), 346 - 62);
  // No band of more than 20 pixels without content between the header and
  // the buttons.
  EXPECT_LE(Texts[0]->geometry().top() - 100, 20);
  EXPECT_LE(Form.FStars->geometry().top() - Texts[0]->geometry().bottom(), 20);
}

}  // namespace
