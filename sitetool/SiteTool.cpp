#include "sitetool/SiteTool.h"

#include "iossim/DemoSite.h"
#include "journal/SharedJournal.h"
#include "platform/AccountStore.h"
#include "platform/SiteSchema.h"
#include "platform/SqlConnection.h"

#include "TelmonVersion.h"

#include <QSqlError>
#include <QSqlQuery>

namespace telmon::sitetool {

namespace {

constexpr int Done = 0;
constexpr int Failed = 1;
constexpr int BadCommandLine = 2;
constexpr int AccountsVersion = 2;

struct Context {
  QStringList args;  // positional arguments after the command
  std::optional<QString> password;
  iossim::DemoScale scale;
  QTextStream& out;
  QTextStream& err;
  const PasswordReader& readPassword;
};

int Fail(Context& c, const QString& text) {
  c.err << "telmon-site: " << text << Qt::endl;
  return Failed;
}

// Opens an existing site database whose schema has at least `version`.
QSqlDatabase* OpenSite(Context& c, SqlConnection& connection, int version) {
  QString error;
  QSqlDatabase* db = connection.Database(&error);
  if (db == nullptr) {
    Fail(c, error);
    return nullptr;
  }
  const int found = SiteSchema::Version(*db, &error);
  if (found < version) {
    Fail(c, found < 0 ? error
                      : QStringLiteral("the database has schema version %1; run 'telmon-site "
                                       "init' on it first")
                            .arg(found));
    return nullptr;
  }
  return db;
}

std::optional<QString> NewPassword(Context& c, const QString& account) {
  if (c.password) {
    return c.password;
  }
  std::optional<QString> password =
      c.readPassword(QStringLiteral("Password for '%1': ").arg(account));
  if (!password || password->isEmpty()) {
    Fail(c, QStringLiteral("no password given (use --password=... or type it on standard input)"));
    return std::nullopt;
  }
  return password;
}

int Init(Context& c) {
  QString error;
  if (!SiteSchema::InitConnection(c.args[0], &error)) {
    return Fail(c, error);
  }
  c.out << "Schema of " << MaskConnectionString(c.args[0]) << " is at version "
        << SiteSchema::CurrentVersion << Qt::endl;
  return Done;
}

int AddUser(Context& c) {
  bool ok = false;
  const int level = c.args[2].toInt(&ok);
  if (!ok || level < 0) {
    return Fail(
        c,
        QStringLiteral("'%1' is not a privilege level (a whole number, 0 or more)").arg(c.args[2]));
  }
  SqlConnection connection(c.args[0], OpenMode::ReadWrite);
  QSqlDatabase* db = OpenSite(c, connection, AccountsVersion);
  const std::optional<QString> password = db ? NewPassword(c, c.args[1]) : std::nullopt;
  if (!password) {
    return Failed;
  }
  QString error;
  AccountStore store(*db);
  if (!store.AddAccount(c.args[1], level, *password, PasswordHashCost::Interactive(), &error)) {
    return Fail(c, error);
  }
  c.out << "Added account '" << c.args[1] << "' with privilege level " << level << Qt::endl;
  return Done;
}

int SetPassword(Context& c) {
  SqlConnection connection(c.args[0], OpenMode::ReadWrite);
  QSqlDatabase* db = OpenSite(c, connection, AccountsVersion);
  const std::optional<QString> password = db ? NewPassword(c, c.args[1]) : std::nullopt;
  if (!password) {
    return Failed;
  }
  QString error;
  AccountStore store(*db);
  if (!store.SetPassword(c.args[1], *password, PasswordHashCost::Interactive(), &error)) {
    return Fail(c, error);
  }
  c.out << "Changed the password of '" << c.args[1] << "'" << Qt::endl;
  return Done;
}

int RemoveUser(Context& c) {
  SqlConnection connection(c.args[0], OpenMode::ReadWrite);
  QSqlDatabase* db = OpenSite(c, connection, AccountsVersion);
  if (db == nullptr) {
    return Failed;
  }
  QString error;
  AccountStore store(*db);
  if (!store.RemoveAccount(c.args[1], &error)) {
    return Fail(c, error);
  }
  c.out << "Removed account '" << c.args[1] << "'" << Qt::endl;
  return Done;
}

int SetLookup(Context& c) {
  SqlConnection connection(c.args[0], OpenMode::ReadWrite);
  QSqlDatabase* db = OpenSite(c, connection, 1);
  if (db == nullptr) {
    return Failed;
  }
  QSqlQuery query(*db);
  const bool ok =
      query.prepare(QStringLiteral(
          "INSERT INTO H5LOOKUP (siteid, lookupkey, lookupvalue) VALUES (?, ?, ?)"
          " ON CONFLICT (siteid, lookupkey) DO UPDATE SET lookupvalue = excluded.lookupvalue")) &&
      [&] {
        query.bindValue(0, c.args[1]);
        query.bindValue(1, c.args[2]);
        query.bindValue(2, c.args[3]);
        return query.exec();
      }();
  if (!ok) {
    return Fail(c, SqlErrorText(query.lastError()));
  }
  c.out << "Set '" << c.args[2] << "' of site '" << c.args[1] << "'" << Qt::endl;
  return Done;
}

int Demo(Context& c) {
  QString error;
  if (!iossim::WriteDemoSite(c.args[0], &error, c.scale)) {
    return Fail(c, error.isEmpty() ? QStringLiteral("can't write the demo site") : error);
  }
  c.out << "Wrote the demo site to " << c.args[0] << Qt::endl;
  return Done;
}

// The shared journal lives on PostgreSQL only: its chain and triggers need the server.
QSqlDatabase* OpenJournalServer(Context& c, SqlConnection& connection) {
  QString ignored;
  const std::optional<DatabaseAddress> address =
      ParseConnectionString(connection.ConnectionString(), &ignored);
  if (!address || address->kind != DatabaseKind::Postgresql) {
    Fail(c, QStringLiteral("the shared journal needs a postgresql:// connection string"));
    return nullptr;
  }
  QString error;
  QSqlDatabase* db = connection.Database(&error);
  if (db == nullptr) {
    Fail(c, error);
  }
  return db;
}

int InitJournal(Context& c) {
  SqlConnection connection(c.args[0], OpenMode::ReadWrite);
  QSqlDatabase* db = OpenJournalServer(c, connection);
  QString error;
  if (db == nullptr) {
    return Failed;
  }
  if (!SharedJournal::InitSchema(*db, &error)) {
    return Fail(c, error);
  }
  c.out << "The shared journal on " << MaskConnectionString(c.args[0]) << " is ready" << Qt::endl;
  return Done;
}

// journal verify <conn> | journal head <conn>
int Journal(Context& c) {
  const QString& what = c.args[0];
  if (what != QLatin1String("verify") && what != QLatin1String("head")) {
    c.err << "telmon-site: unknown journal command " << what << "\n\n" << Usage();
    return BadCommandLine;
  }
  SqlConnection connection(c.args[1], OpenMode::ReadOnly);
  QSqlDatabase* db = OpenJournalServer(c, connection);
  if (db == nullptr) {
    return Failed;
  }
  if (what == QLatin1String("head")) {
    QString error;
    const std::optional<JournalHead> head = SharedJournal::Head(*db, &error);
    if (!head) {
      return Fail(c, error);
    }
    c.out << head->seq << ' ' << head->hash << Qt::endl;
    return Done;
  }
  const JournalVerifyResult result = SharedJournal::Verify(*db);
  if (!result.ok) {
    return Fail(c, QStringLiteral("the journal does not verify after %1 entries: %2")
                       .arg(result.entries)
                       .arg(result.problem));
  }
  c.out << "The journal's " << result.entries << " entries verify" << Qt::endl;
  return Done;
}

struct Command {
  const char* name;
  int positional;
  bool takesPassword;
  int (*run)(Context&);
};

const Command Commands[] = {
    {"init", 1, false, Init},
    {"add-user", 3, true, AddUser},
    {"set-password", 2, true, SetPassword},
    {"remove-user", 2, false, RemoveUser},
    {"set-lookup", 4, false, SetLookup},
    {"demo", 1, false, Demo},
    {"init-journal", 1, false, InitJournal},
    {"journal", 2, false, Journal},
};

// "--channels N" / "--blocks N" (or "=N"): the count, -1 when it is missing or unusable;
// nothing when the argument is another one.
std::optional<int> ScaleOption(const QStringList& arguments, qsizetype& i,
                               iossim::DemoScale* scale) {
  const QString& argument = arguments[i];
  for (const auto& [name, field] : {std::pair{QStringLiteral("--channels"), &scale->channels},
                                    std::pair{QStringLiteral("--blocks"), &scale->blocks}}) {
    QString text;
    if (argument == name && i + 1 < arguments.size()) {
      text = arguments[++i];
    } else if (argument.startsWith(name + QLatin1Char('='))) {
      text = argument.mid(name.size() + 1);
    } else if (argument != name) {
      continue;
    }
    bool ok = false;
    const int count = text.toInt(&ok);
    *field = ok && count >= 0 && count <= 99999 ? count : -1;
    return *field;
  }
  return std::nullopt;
}

}  // namespace

QString Usage() {
  return QStringLiteral(
      "Usage: telmon-site <command> [arguments]\n"
      "\n"
      "Commands:\n"
      "  init <conn>                          create the site schema, or upgrade it in place\n"
      "  add-user <conn> <account> <level>    add an operator account\n"
      "  set-password <conn> <account>        change an account's password (unlocks it)\n"
      "  remove-user <conn> <account>         remove an account\n"
      "  set-lookup <conn> <site> <key> <value>  set a lookup value of a site\n"
      "  demo <dir>                           write a demo site (settings file and databases)\n"
      "       [--channels N] [--blocks N]     with N channels and N blocks on each DAHS\n"
      "  init-journal <conn>                  create the site's shared journal (PostgreSQL)\n"
      "  journal verify <conn>                check the shared journal's hash chain\n"
      "  journal head <conn>                  print the latest entry's number and hash\n"
      "\n"
      "Options:\n"
      "  --password=<text>   the password for add-user and set-password; without it the\n"
      "                      password is read from standard input\n"
      "  -h, --help          show this text\n"
      "  --version           show the program's version\n"
      "\n"
      "<conn> is a connection string: sqlite:<file> or\n"
      "postgresql://user[:password]@host[:port]/database[?connect_timeout=3]\n");
}

int Run(const QStringList& arguments, QTextStream& out, QTextStream& err,
        const PasswordReader& readPassword) {
  QStringList positional;
  std::optional<QString> password;
  iossim::DemoScale scale;
  bool scaled = false;
  for (qsizetype i = 0; i < arguments.size(); ++i) {
    const QString& argument = arguments[i];
    if (argument == QStringLiteral("-h") || argument == QStringLiteral("--help")) {
      out << Usage();
      return Done;
    }
    if (argument == QStringLiteral("--version")) {
      out << "telmon-site " << kVersion << Qt::endl;
      return Done;
    }
    if (argument.startsWith(QStringLiteral("--password="))) {
      password = argument.mid(11);
    } else if (const std::optional<int> count = ScaleOption(arguments, i, &scale); count) {
      scaled = true;
      if (*count < 0) {
        err << "telmon-site: " << argument << " needs a count from 0 to 99999\n\n" << Usage();
        return BadCommandLine;
      }
    } else if (argument.startsWith(QStringLiteral("--"))) {
      err << "telmon-site: unknown option " << argument << "\n\n" << Usage();
      return BadCommandLine;
    } else {
      positional.append(argument);
    }
  }
  if (positional.isEmpty()) {
    err << Usage();
    return BadCommandLine;
  }
  const QString name = positional.takeFirst();
  for (const Command& command : Commands) {
    if (name != QLatin1String(command.name)) {
      continue;
    }
    if (positional.size() != command.positional || (password && !command.takesPassword) ||
        (scaled && command.run != Demo)) {
      err << "telmon-site: wrong arguments for " << name << "\n\n" << Usage();
      return BadCommandLine;
    }
    Context context{positional, password, scale, out, err, readPassword};
    return command.run(context);
  }
  err << "telmon-site: unknown command " << name << "\n\n" << Usage();
  return BadCommandLine;
}

}  // namespace telmon::sitetool
