// The journal window (filter, export through the file dialog) and the status-bar panel with
// the Site State window it opens.

#include "journal/JournalCsv.h"
#include "journal/ui/JournalFeature.h"
#include "journal/ui/frmOperatorJournal.h"
#include "journal/ui/frmSiteState.h"
#include "platform/testing/ScriptedPrompter.h"
#include "platform/ui/ChunkProgressDialog.h"
#include "tests/support/ScreenTexts.h"
#include "tests/util/QStringPrinter.h"
#include "util/Clock.h"
#include "util/IRaiseMsg.h"
#include "util/UtilityXMLDOMFunctions.h"

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QProgressDialog>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QStatusBar>
#include <QTableView>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QTreeWidget>
#include <QtTest/QTest>

#include <gtest/gtest.h>

namespace telmon {
namespace {

struct Sink final : IRaiseMsg {
  QStringList texts;
  void RaiseMsg(std::int32_t /*msgType*/, const QString& text) override { texts << text; }
};

class JournalWindowsTest : public ::testing::Test {
 protected:
  QTemporaryDir dir_;
  ManualClock clock_;
  ScriptedPrompter prompter_;
  Sink sink_;
  QMainWindow main_;
  OperationJournal journal_{dir_.filePath(QStringLiteral("j.sqlite")), {}, sink_, clock_};
  SiteStateModel state_{clock_};
  JournalFeature feature_{journal_, state_, {sink_, clock_, prompter_}, main_.statusBar(), &main_};
};

TEST_F(JournalWindowsTest, FilterAndExportTheRowsShown) {
  OperationJournal& journal = feature_.Journal();
  journal.Record({QStringLiteral("Set clock"),
                  QStringLiteral("12 Stack"),
                  {},
                  QStringLiteral("<Command action=\"SetDeviceClock\" id=\"12\"/>"),
                  JournalOutcome::Sent,
                  {},
                  {}});
  frmOperatorJournal& window = feature_.JournalWindow();
  window.Reload();
  // Entries recorded while the window is open appear at the top.
  journal.Record({QStringLiteral("ForceChannelValue"),
                  QStringLiteral("5 NOx, \"wet\""),
                  QStringLiteral("1,5\nppm"),
                  QStringLiteral("<Command/>"),
                  JournalOutcome::Sent,
                  QStringLiteral("super"),
                  {}});
  ASSERT_EQ(window.Model().rowCount(), 2);
  EXPECT_EQ(window.Model().EntryAt(0).operation, "ForceChannelValue");

  window.txtFilter()->setText(QStringLiteral("wet"));
  ASSERT_EQ(window.Proxy().rowCount(), 1);
  const QString file = dir_.filePath(QStringLiteral("out.csv"));
  prompter_.QueueSaveFile(file);
  ASSERT_TRUE(window.ExportCsv());
  QFile out(file);
  ASSERT_TRUE(out.open(QIODevice::ReadOnly));
  const QString utc = clock_.Now().toUTC().toString(Qt::ISODateWithMs);
  const QString local = clock_.Now().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
  EXPECT_EQ(out.readAll(),
            (QStringLiteral("Time (UTC),Time (local),DAHS,Account,Computer,Operation,Targets,"
                            "Previous,Value,Command,Outcome\r\n") +
             utc + QLatin1Char(',') + local + QLatin1Char(',') + QStringLiteral("0,super,") +
             journal.ReadAll().back().computer +
             QStringLiteral(",ForceChannelValue,\"5 NOx, \"\"wet\"\"\",,\"1,5\nppm\",<Command/>,"
                            "sent\r\n"))
                .toUtf8());
  EXPECT_EQ(prompter_.Records().back().title, "Export Operator Journal");

  prompter_.QueueSaveFile(std::nullopt);  // cancelled: nothing written
  EXPECT_FALSE(window.ExportCsv());
  prompter_.QueueSaveFile(dir_.filePath(QStringLiteral("missing/folder/out.csv")));
  EXPECT_FALSE(window.ExportCsv());
  EXPECT_TRUE(prompter_.Records().back().text.startsWith(
      QStringLiteral("The journal could not be exported to '")));
  EXPECT_TRUE(sink_.texts.isEmpty());
}

// The operator at a slow disk: the next turn of the event loop stalls past the half second after
// which a progress bar shows, and the first bar seen is cancelled, its text kept.
class CancelTheFirstBar {
 public:
  CancelTheFirstBar() {
    slowDisk_.setSingleShot(true);
    QObject::connect(&slowDisk_, &QTimer::timeout,
                     [] { QThread::msleep(ChunkProgressDialog::ShowAfterMs + 100); });
    slowDisk_.start(0);
    QObject::connect(&operatorEye_, &QTimer::timeout, [this] {
      for (QWidget* w : QApplication::topLevelWidgets()) {
        auto* bar = qobject_cast<QProgressDialog*>(w);
        if (bar != nullptr && bar->isVisible() && seen_.isEmpty()) {
          seen_ = bar->labelText();
          bar->cancel();
        }
      }
    });
    operatorEye_.start(5);
  }
  const QString& Seen() const { return seen_; }
  void Stop() { operatorEye_.stop(); }

 private:
  QTimer slowDisk_;
  QTimer operatorEye_;
  QString seen_;
};

// An export that runs longer than half a second (here the disk is slow once) shows its bar with
// the count; Cancel there leaves no file and says how far the export came.
TEST_F(JournalWindowsTest, ALongExportShowsItsCountAndCancelLeavesNoFile) {
  frmOperatorJournal& window = feature_.JournalWindow();
  JournalEntry entry;
  entry.operation = QStringLiteral("WriteToChannel");
  entry.targets = QStringLiteral("12 Stack");
  window.Model().SetEntries(std::vector<JournalEntry>(5000, entry));
  window.txtFilter()->setText(QStringLiteral("Stack"));
  ASSERT_EQ(window.Proxy().rowCount(), 5000);
  const QString file = dir_.filePath(QStringLiteral("big.csv"));
  prompter_.QueueSaveFile(file);

  CancelTheFirstBar operatorAtSlowDisk;
  EXPECT_FALSE(window.ExportCsv());
  // The bar shows at the first chunk after the half second: after the first or second.
  const QRegularExpressionMatch count =
      QRegularExpression(QStringLiteral("^Exporting entries: ([12],000) of 5,000$"))
          .match(operatorAtSlowDisk.Seen());
  ASSERT_TRUE(count.hasMatch()) << operatorAtSlowDisk.Seen().toStdString();
  EXPECT_FALSE(QFile::exists(file));
  EXPECT_EQ(prompter_.Records().back().text,
            QStringLiteral("The export was cancelled after %1 of 5,000 entries; %2 was not "
                           "written.")
                .arg(count.captured(1), QDir::toNativeSeparators(file)));
  EXPECT_EQ(prompter_.Records().back().title, "Operator Journal");
}

// Reading a large journal shows the same bar; Cancel keeps the oldest entries read so far and
// the count says that reading was cancelled.
TEST_F(JournalWindowsTest, CancelWhileReadingALargeJournalSaysWhatIsShown) {
  feature_.Journal().Record({QStringLiteral("Set clock"), {}, {}, {}, {}, {}, {}});
  {
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("fill"));
    db.setDatabaseName(dir_.filePath(QStringLiteral("j.sqlite")));
    ASSERT_TRUE(db.open());
    db.transaction();
    QSqlQuery insert(db);
    ASSERT_TRUE(insert.prepare(QStringLiteral(
        "INSERT INTO journal (time_utc, time_local, dahs, account, computer, operation, targets, "
        "value, command, outcome) VALUES ('2026-01-01T00:00:00.000Z', '2026-01-01 00:00:00', 1, "
        "'-', 'PC', 'Set clock', '12 Stack', '', '<Command/>', 'sent')")));
    for (int i = 1; i < 3 * OperationJournal::ReadChunk; ++i) {
      ASSERT_TRUE(insert.exec());
    }
    insert.finish();
    db.commit();
    db.close();
  }
  QSqlDatabase::removeDatabase(QStringLiteral("fill"));
  frmOperatorJournal& window = feature_.JournalWindow();
  ASSERT_EQ(window.Model().rowCount(), 3 * OperationJournal::ReadChunk);
  EXPECT_EQ(window.lblCount()->text(), "30000 of 30000");

  CancelTheFirstBar operatorAtSlowDisk;
  window.Reload();
  // The bar shows at the first chunk after the half second: after the first or second.
  const QRegularExpressionMatch count =
      QRegularExpression(QStringLiteral("^Reading journal entries: ([12])0,000 of 30,000$"))
          .match(operatorAtSlowDisk.Seen());
  ASSERT_TRUE(count.hasMatch()) << operatorAtSlowDisk.Seen().toStdString();
  const int read = count.captured(1).toInt() * OperationJournal::ReadChunk;
  EXPECT_EQ(window.Model().rowCount(), read);
  EXPECT_EQ(window.lblCount()->text(),
            QStringLiteral("%1 of %1 (reading cancelled: only the oldest %1 entries were read)")
                .arg(read));
  operatorAtSlowDisk.Stop();
  window.Reload();
  EXPECT_EQ(window.lblCount()->text(), "30000 of 30000");
}

// Opening the journal again shows what other monitors wrote to the shared file meanwhile.
TEST_F(JournalWindowsTest, OpeningTheJournalShowsOtherMonitorsEntries) {
  const JournalOperation operation{QStringLiteral("Set clock"),
                                   QStringLiteral("12 Stack"),
                                   {},
                                   QStringLiteral("<Command/>"),
                                   JournalOutcome::Sent,
                                   {},
                                   {}};
  feature_.Journal().Record(operation);
  feature_.ShowJournalWindow();
  frmOperatorJournal& window = feature_.JournalWindow();
  ASSERT_EQ(window.Model().rowCount(), 1);
  // The list takes the window under the filter row.
  const auto* list = window.findChild<QTableView*>(QStringLiteral("tblJournal"));
  ASSERT_NE(list, nullptr);
  EXPECT_GE(list->y(),
            window.txtFilter()->mapTo(&window, QPoint(0, 0)).y() + window.txtFilter()->height());
  EXPECT_GT(list->height(), window.height() / 2);
  window.hide();
  {
    OperationJournal other(dir_.filePath(QStringLiteral("j.sqlite")), {}, sink_, clock_);
    other.Record(operation);
  }
  feature_.ShowJournalWindow();
  EXPECT_EQ(window.Model().rowCount(), 2);
  EXPECT_TRUE(window.isVisible());
  EXPECT_TRUE(sink_.texts.isEmpty());
}

TEST_F(JournalWindowsTest, PanelCountsWhatIsLeftChangedAndOpensTheSiteState) {
  QLabel* panel = feature_.Panel();
  EXPECT_EQ(panel->text(), "0 left changed");
  const xml::XmlDocument doc = xml::ParseXmlFragment(
      nullptr, QStringLiteral(R"(<Event eventtype="DeviceUpdate" DeviceID="3" DeviceName="Stack"
                                   WatchdogStatusOk="true" GenerateRandomValues="true"/>)"));
  PlantState plant;
  feature_.SiteState().OnDeviceUpdate(
      *plant.Apply(DeviceEvent::Parse(xml::SelectNodes(doc, "//Event").at(0))));
  // The panel follows within a moment, not per event.
  ASSERT_TRUE(QTest::qWaitFor([&] { return panel->text() == "1 left changed"; }, 5000));
  EXPECT_TRUE(panel->styleSheet().contains(QStringLiteral("#c00000")));

  main_.show();
  QTest::mouseClick(panel, Qt::LeftButton);
  frmSiteState& window = feature_.SiteStateWindow();
  EXPECT_TRUE(window.isVisible());
  test::ExpectShown(test::ScreenTexts(&window),
                    {R"(window "Site State")", R"(label "Edit mode: off")", R"(column 0 "ID")",
                     R"(column 1 "Name")", R"(column 2 "State")"});
  QTreeWidgetItem* random = window.Tree()->topLevelItem(0);
  EXPECT_EQ(random->text(0), "Devices giving random values (1)");
  EXPECT_EQ(random->child(0)->text(1), "Stack");
  // Every group is open: what is left changed is in sight at once.
  for (int i = 0; i < window.Tree()->topLevelItemCount(); ++i) {
    EXPECT_TRUE(window.Tree()->topLevelItem(i)->isExpanded()) << i;
  }
  EXPECT_EQ(window.lblEditMode()->text(), "Edit mode: off");
}

TEST_F(JournalWindowsTest, WaitingPanelCountsEntriesTheSharedJournalHasNotGot) {
  QLabel* waiting = feature_.WaitingPanel();
  EXPECT_FALSE(waiting->isVisibleTo(&main_));  // no shared journal: no panel
  // A loopback port nobody listens on: the server refuses at once.
  QTcpServer closed;
  ASSERT_TRUE(closed.listen(QHostAddress::LocalHost, 0));
  const quint16 port = closed.serverPort();
  closed.close();
  const QString server = QStringLiteral("postgresql://u:pw@127.0.0.1:%1/j").arg(port);
  feature_.SetSharedJournal(server);
  EXPECT_TRUE(waiting->isVisibleTo(&main_));
  EXPECT_EQ(waiting->text(), "Journal: all sent");
  for (const char* value : {"1", "2"}) {
    feature_.Journal().Record({QStringLiteral("WriteToChannel"),
                               QStringLiteral("12 Stack"),
                               QString::fromLatin1(value),
                               QStringLiteral("<Command/>"),
                               JournalOutcome::Sent,
                               QString(),
                               {}});
  }
  ASSERT_TRUE(QTest::qWaitFor([&] { return waiting->text() == "Journal: 2 waiting"; }, 10000))
      << waiting->text().toStdString();
  EXPECT_FALSE(waiting->styleSheet().isEmpty());
  ASSERT_TRUE(QTest::qWaitFor([&] { return !sink_.texts.isEmpty(); }, 5000));
  EXPECT_EQ(sink_.texts.size(), 1);
  EXPECT_TRUE(sink_.texts[0].startsWith(
      QStringLiteral("TELM-9041: The shared journal postgresql://u:***@127.0.0.1:%1/j cannot be "
                     "reached (")
          .arg(port)))
      << sink_.texts[0].toStdString();
  EXPECT_TRUE(sink_.texts[0].endsWith(
      "). Operations go on; their entries wait in the local journal and are sent when it can be "
      "reached."));
  feature_.SetSharedJournal({});
  EXPECT_FALSE(waiting->isVisibleTo(&main_));
}

}  // namespace
}  // namespace telmon
