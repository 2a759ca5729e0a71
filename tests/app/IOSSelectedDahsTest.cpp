#include "session/IOSSelectedDahs.h"
#include "util/Clock.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace telmon {
namespace {

class Sink final : public IRaiseMsg {
 public:
  void RaiseMsg(std::int32_t type, const QString& text) override {
    entries.emplace_back(type, text);
  }
  std::vector<std::pair<std::int32_t, QString>> entries;
};

const char* const Site = R"([Site]
SiteID = PLANT1
LanguageID = FR
HalvoDir = /opt/halvo
SqlConnectionString_Config = sqlite:site.db
SqlConnectionString_Alarms = sqlite:/data/alarms.db
SqlConnectionString_Data = postgresql://halvo:pw@db.local:5433/data
SqlConnectionString_DataShortTerm = sqlite:site.db
SqlConnectionString_Realtime = sqlite:site.db
LogFlushEnabled = yes

[DAHS1]
Description = Unit 1 stack
AutoOutputEnabled = true
AutoOutputEnabledEx = 3
AutoOutputEnabledExRedundantDasTimeout = 120
AutoOutputEnabledOverride = -1
HDREnabled = 1
SqlConnectionString_Realtime = sqlite:rt1.db

[DAHS2]
Description =
)";

class IOSSelectedDahsTest : public ::testing::Test {
 protected:
  QString Write(const QString& text) {
    QFile file(dir_.filePath(QStringLiteral("Halvo5.INI")));
    EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(text.toUtf8());
    return file.fileName();
  }
  QString Path(const QString& name) const { return QDir::cleanPath(dir_.filePath(name)); }

  QTemporaryDir dir_;
  Sink sink_;
  ManualClock clock_;
  IOSSelectedDahs dahs_{&clock_};
};

TEST_F(IOSSelectedDahsTest, LoadsTheSiteAndTheDahsSectionOverIt) {
  const QString file = Write(QString::fromUtf8(Site));
  ASSERT_TRUE(dahs_.Load(sink_, 1, dir_.path()));
  EXPECT_EQ(dahs_.SiteID(), QStringLiteral("PLANT1"));
  EXPECT_EQ(dahs_.LanguageID(), QStringLiteral("FR"));
  EXPECT_EQ(dahs_.DahsID(), 1);
  EXPECT_EQ(dahs_.DahsCompleteName(), QStringLiteral("Unit 1 stack (PLANT1)"));
  EXPECT_TRUE(dahs_.AutoOutputEnabled());
  EXPECT_EQ(dahs_.AutoOutputEnabledEx(), 3);
  EXPECT_EQ(dahs_.AutoOutputEnabledExRedundantDasTimeout(), 120);
  EXPECT_EQ(dahs_.AutoOutputEnabledOverride(), -1);
  EXPECT_TRUE(dahs_.HDREnabled());
  EXPECT_TRUE(dahs_.LogFlushEnabled());
  EXPECT_FALSE(dahs_.ExtraTraceMsgsEnabled());
  EXPECT_EQ(dahs_.HalvoDir(), QStringLiteral("/opt/halvo"));
  EXPECT_EQ(dahs_.HalvoLogsDir(), QStringLiteral("/opt/halvo/Logs"));
  EXPECT_EQ(dahs_.HalvoSystemDir(), Path(QStringLiteral(".")));
  // Relative SQLite files live next to the settings file; the DAHS's own string wins.
  EXPECT_EQ(dahs_.SqlConnectionString_Config(), QStringLiteral("sqlite:") + Path("site.db"));
  EXPECT_EQ(dahs_.SqlConnectionString_Realtime(), QStringLiteral("sqlite:") + Path("rt1.db"));
  EXPECT_EQ(dahs_.SqlConnectionString_Alarms(), QStringLiteral("sqlite:/data/alarms.db"));
  EXPECT_FALSE(dahs_.SqlConnectionStringsAreForced());
  EXPECT_EQ(dahs_.Now(), clock_.Now());
  EXPECT_EQ(dahs_.SourceName(), QDir::cleanPath(file));
  ASSERT_EQ(sink_.entries.size(), 1u);
  EXPECT_EQ(sink_.entries[0].first, 1);

  const QStringList info = dahs_.GetInfoArray();
  EXPECT_EQ(info.size(), 22);
  EXPECT_TRUE(info.contains(QStringLiteral("DahsID=1")));
  EXPECT_TRUE(info.contains(
      QStringLiteral("SqlConnectionString_Data=postgresql://halvo:***@db.local:5433/data")));
}

TEST_F(IOSSelectedDahsTest, DahsZeroLoadsOnlyTheSiteAndForcedStringsWin) {
  Write(QString::fromUtf8(Site));
  ConnectionStrings forced;
  forced.realtime = QStringLiteral("sqlite:/elsewhere.db");
  ASSERT_TRUE(dahs_.Load(sink_, 0, dir_.path(), forced));
  EXPECT_EQ(dahs_.DahsID(), 0);
  EXPECT_EQ(dahs_.DahsCompleteName(), QStringLiteral("PLANT1"));
  EXPECT_FALSE(dahs_.HDREnabled());
  EXPECT_EQ(dahs_.SqlConnectionString_Realtime(), QStringLiteral("sqlite:/elsewhere.db"));
  EXPECT_EQ(dahs_.SqlConnectionString_Config(), QStringLiteral("sqlite:") + Path("site.db"));
  EXPECT_TRUE(dahs_.SqlConnectionStringsAreForced());

  // A DAHS section with an empty description takes the site's values; the name is the site's.
  ASSERT_TRUE(dahs_.Load(sink_, 2, dir_.path()));
  EXPECT_EQ(dahs_.DahsCompleteName(), QStringLiteral("PLANT1"));
  EXPECT_FALSE(dahs_.SqlConnectionStringsAreForced());
}

TEST_F(IOSSelectedDahsTest, MissingDahsSectionIsReportedWithTheExactCode) {
  const QString file = QDir::cleanPath(Write(QString::fromUtf8(Site)));
  EXPECT_FALSE(dahs_.Load(sink_, 7, file));
  ASSERT_EQ(sink_.entries.size(), 3u);
  EXPECT_EQ(sink_.entries[0].first, 1);
  EXPECT_EQ(sink_.entries[1],
            std::make_pair(4, file + QStringLiteral(": no section [DAHS7] (it needs at least a "
                                                    "Description line)")));
  EXPECT_EQ(sink_.entries[2],
            std::make_pair(8196, QStringLiteral("IOS/TELM-0661: couldn't load DAHS7 from '") +
                                     file + QStringLiteral("'")));
  EXPECT_TRUE(dahs_.SiteID().isEmpty());
  EXPECT_TRUE(dahs_.SqlConnectionString_Config().isEmpty());
}

TEST_F(IOSSelectedDahsTest, BadValuesAndBrokenFilesNameTheFileAndKey) {
  struct Case {
    QString text;
    QString expected;
  };
  const Case cases[] = {
      {QString::fromUtf8(Site).replace(QStringLiteral("AutoOutputEnabledEx = 3"),
                                       QStringLiteral("AutoOutputEnabledEx = three")),
       QStringLiteral("[DAHS1] AutoOutputEnabledEx: 'three' is not a whole number")},
      {QString::fromUtf8(Site).replace(QStringLiteral("HDREnabled = 1"),
                                       QStringLiteral("HDREnabled = maybe")),
       QStringLiteral("[DAHS1] HDREnabled: 'maybe' is not true or false")},
      {QStringLiteral("[DAHS1]\nDescription=x\n"), QStringLiteral("no section [Site]")},
      {QStringLiteral("[Site]\nLanguageID=EN\n[DAHS1]\n"), QStringLiteral("[Site] SiteID")},
      {QStringLiteral("[Site]\nSiteID=A\nthis line is not a setting\n"),
       QStringLiteral("syntax error on line 3")},
  };
  for (const Case& c : cases) {
    sink_.entries.clear();
    const QString file = QDir::cleanPath(Write(c.text));
    EXPECT_FALSE(dahs_.Load(sink_, 1, file)) << c.expected.toStdString();
    ASSERT_GE(sink_.entries.size(), 2u);
    const auto& reason = sink_.entries[sink_.entries.size() - 2];
    EXPECT_EQ(reason.first, 4);
    EXPECT_TRUE(reason.second.startsWith(file + QStringLiteral(": ")));
    EXPECT_TRUE(reason.second.contains(c.expected)) << reason.second.toStdString();
    EXPECT_EQ(sink_.entries.back().first, 8196);
  }
}

TEST_F(IOSSelectedDahsTest, SourceComesFromTheEnvironmentVariable) {
  Write(QString::fromUtf8(Site));
  qputenv("HALVO5_SYSTEM_FOLDER", dir_.path().toUtf8());
  EXPECT_TRUE(dahs_.Load(sink_, 1));
  EXPECT_EQ(dahs_.SiteID(), QStringLiteral("PLANT1"));

  sink_.entries.clear();
  qunsetenv("HALVO5_SYSTEM_FOLDER");
  EXPECT_FALSE(dahs_.Load(sink_, 1));
  ASSERT_EQ(sink_.entries.size(), 2u);
  EXPECT_TRUE(sink_.entries[0].second.contains(QStringLiteral("HALVO5_SYSTEM_FOLDER")));
  EXPECT_EQ(sink_.entries[1].second,
            QStringLiteral("IOS/TELM-0661: couldn't load DAHS1 from 'Halvo5.INI'"));

  sink_.entries.clear();
  qputenv("HALVO5_SYSTEM_FOLDER", dir_.filePath(QStringLiteral("missing")).toUtf8());
  EXPECT_FALSE(dahs_.Load(sink_, 0));
  ASSERT_EQ(sink_.entries.size(), 2u);
  EXPECT_TRUE(sink_.entries[0].second.endsWith(QStringLiteral("does not exist")));
  EXPECT_TRUE(
      sink_.entries[1].second.startsWith(QStringLiteral("IOS/TELM-0661: couldn't load DAHS0")));
  qunsetenv("HALVO5_SYSTEM_FOLDER");
}

}  // namespace
}  // namespace telmon
