#include "platform/MessageTypes.h"
#include "platform/SqlConnection.h"
#include "platform/WindowUtilities.h"
#include "platform/testing/ScriptedPrompter.h"

#include <QFileInfo>
#include <QThread>

#include <gtest/gtest.h>

namespace telmon {
namespace {

TEST(MessageTypes, ProgramTypesAreNeverTraceAndUnknownTypesUseTheDefault) {
  const MessageTypes types;
  for (const std::int32_t type : {1, 2, 4, 8194, 8196}) {
    EXPECT_FALSE(types.IsTraceType(type)) << type;
  }
  EXPECT_TRUE(types.IsTraceType(8));
  EXPECT_TRUE(types.IsTraceType(16));
  EXPECT_EQ(types.Colour(1), 0u);
  EXPECT_NE(types.Colour(4), 0u);
  EXPECT_NE(types.Colour(8196), 0u);
  EXPECT_NE(types.Colour(8194), 0u);
  EXPECT_EQ(types.Colour(8195), 0u);
  EXPECT_FALSE(types.IsTraceType(-1));
  EXPECT_EQ(types.Colour(123456), 0u);
}

TEST(ConnectionStrings, ParseBothFormsAndRefuseOthers) {
  QString error;
  auto sqlite = ParseConnectionString(QStringLiteral(" sqlite:/var/site db.sqlite "), &error);
  ASSERT_TRUE(sqlite.has_value());
  EXPECT_EQ(sqlite->kind, DatabaseKind::Sqlite);
  EXPECT_EQ(sqlite->path, QStringLiteral("/var/site db.sqlite"));

  auto pg = ParseConnectionString(
      QStringLiteral("postgresql://op%40x:p%3Aw@db.local:5433/site?sslmode=disable"), &error);
  ASSERT_TRUE(pg.has_value()) << error.toStdString();
  EXPECT_EQ(pg->user, QStringLiteral("op@x"));
  EXPECT_EQ(pg->password, QStringLiteral("p:w"));
  EXPECT_EQ(pg->host, QStringLiteral("db.local"));
  EXPECT_EQ(pg->port, 5433);
  EXPECT_EQ(ParseConnectionString(QStringLiteral("postgresql://db.local/site"), &error)->port, 5432)
      << "the server's own port when none is given";
  EXPECT_EQ(pg->databaseName, QStringLiteral("site"));
  EXPECT_EQ(pg->options, QStringLiteral("sslmode=disable;connect_timeout=3"));
  auto timeout = ParseConnectionString(QStringLiteral("postgres://h/db?connect_timeout=9"), &error);
  ASSERT_TRUE(timeout.has_value());
  EXPECT_EQ(timeout->options, QStringLiteral("connect_timeout=9"));

  for (const char* bad : {"", "sqlite:", "postgresql://host", "mysql://h/db", "Data Source=x"}) {
    error.clear();
    EXPECT_FALSE(ParseConnectionString(QString::fromLatin1(bad), &error).has_value()) << bad;
    EXPECT_FALSE(error.isEmpty());
  }
  EXPECT_EQ(MaskConnectionString(QStringLiteral("postgresql://u:secret@h/db")),
            QStringLiteral("postgresql://u:***@h/db"));
  EXPECT_EQ(MaskConnectionString(QStringLiteral("postgresql://u@h/db")),
            QStringLiteral("postgresql://u@h/db"));
}

TEST(SqlTimestamps, OnlyTheRowFormIsReadFastAndAnyOtherShapeIsLeftToTheGeneralParser) {
  const QDateTime t(QDate(2024, 3, 14), QTime(14, 5, 9));
  EXPECT_EQ(ParseSqlTimestamp(u"2024-03-14T14:05:09"), t);
  EXPECT_EQ(ParseSqlTimestamp(u"2024-03-14 14:05:09"), t);
  EXPECT_EQ(ParseSqlTimestamp(u"2024-03-14T14:05:09.250"), t.addMSecs(250));
  for (const char16_t* other :
       {u"2024-03-14T14:05:0", u"2024-03-14T14:05:09.25", u"2024-03-14T14:05:09Z",
        u"2024/03-14T14:05:09", u"2024-03/14T14:05:09", u"2024-03-14X14:05:09",
        u"2024-03-14T14.05:09", u"2024-03-14T14:05.09", u"2024-03-14T14:05:09,250",
        u"2024-13-14T14:05:09", u"2024-03-14T24:05:09", u"2024-0a-14T14:05:09",
        u"2024-03-14T14:05:09.2x0", u"20240-3-14T14:05:09", u"2x24-03-14T14:05:09",
        u"0000-03-14T14:05:09"}) {
    EXPECT_FALSE(ParseSqlTimestamp(other).isValid()) << QString::fromUtf16(other).toStdString();
  }
  // Every shape still reads through the general parser.
  EXPECT_EQ(SqlToDateTime(QStringLiteral("2024-03-14T14:05:09.25")).toLocalTime(), t.addMSecs(250));
}

TEST(WindowUtilities, TemporaryFilesAreUniqueAndNamedAsAsked) {
  QString error;
  const QString a = WindowUtilities::TemporaryFileName(QStringLiteral("mp"), QStringLiteral("txt"));
  const QString b =
      WindowUtilities::TemporaryFileName(QStringLiteral("mp"), QStringLiteral(".txt"));
  ASSERT_FALSE(a.isEmpty());
  EXPECT_NE(a, b);
  EXPECT_TRUE(QFileInfo(a).fileName().startsWith(QStringLiteral("mp")));
  EXPECT_TRUE(a.endsWith(QStringLiteral(".txt")));
  EXPECT_TRUE(b.endsWith(QStringLiteral(".txt")) && !b.endsWith(QStringLiteral("..txt")));
  EXPECT_TRUE(QFileInfo::exists(a));
  QFile::remove(a);
  QFile::remove(b);
  EXPECT_FALSE(WindowUtilities::LocalComputerName().isEmpty());
  // The millisecond tick moves with the clock.
  const std::int32_t first = WindowUtilities::TickCount();
  QThread::msleep(30);
  const auto passed = static_cast<std::uint32_t>(WindowUtilities::TickCount() - first);
  EXPECT_GE(passed, 30u);
  EXPECT_LT(passed, 10000u);
}

TEST(ScriptedPrompter, AnswersFromTheQueueThenTheDefaultAndRecordsEverything) {
  ScriptedPrompter prompter;
  prompter.QueueAnswer(PromptAnswer::No);
  const PromptQuestion question{QStringLiteral("Q?"), QStringLiteral("T"), PromptIcon::Question,
                                PromptButtons::YesNoCancel, PromptAnswer::Cancel};
  EXPECT_EQ(prompter.Ask(question), PromptAnswer::No);
  EXPECT_EQ(prompter.Ask(question), PromptAnswer::Cancel);  // queue empty: the default button
  EXPECT_EQ(prompter.Ask({QStringLiteral("x"), {}, PromptIcon::None, PromptButtons::YesNo, {}}),
            PromptAnswer::Yes);
  prompter.QueueInput(QStringLiteral(""));
  EXPECT_EQ(prompter.InputText(QStringLiteral("p"), QStringLiteral("t"), QStringLiteral("i")),
            QStringLiteral(""));
  EXPECT_FALSE(prompter.InputText(QStringLiteral("p"), QStringLiteral("t")).has_value());
  EXPECT_FALSE(prompter.AskCredentials(QStringLiteral("c"), QStringLiteral("t")).has_value());
  prompter.Beep();
  ASSERT_EQ(prompter.Questions().size(), 3u);
  EXPECT_EQ(prompter.Questions()[0].defaultButton, PromptAnswer::Cancel);
  EXPECT_EQ(prompter.Records()[3].initial, QStringLiteral("i"));
  EXPECT_EQ(prompter.Texts().size(), 6);
  EXPECT_EQ(prompter.BeepCount(), 1);
  EXPECT_EQ(prompter.PendingAnswers(), 0u);
}

}  // namespace
}  // namespace telmon
