/*
 * Runs the program's command line. Dispatch applies --data DIR by changing the working directory,
 * answers --version and help itself, and then either starts the GUI or hands the remaining words
 * to one of the command functions. RunCommandLine wraps Dispatch and turns a std::exception into
 * exit code 3. Unless the GUI ran, it also flushes standard output through FinishOutput, so that a
 * failed write changes the result. The usage texts, the German system error texts, a standard
 * input stream that reports read errors and a checked opener for input files are shared with the
 * command files.
 */
#include "app/cli.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <iostream>
#include <new>
#include <string>

#include "calc/job_io.h"

#ifndef RAZAZO_VERSION
// Used when the build defines no version. It is joined to neighbouring string literals at compile
// time, so it must stay a string literal.
#define RAZAZO_VERSION "unbekannt"
#endif

namespace razazo {
namespace {

// Program usage shown by help, -h or --help without a command; CommandUsage puts the version line
// in front of it.
constexpr char kOverview[] =
    "Aufruf: razazo [--data VERZEICHNIS] [BEFEHL [ARGUMENTE]]\n"
    "\n"
    "Ohne Befehl startet das Programm mit seinen Fenstern. Die Befehle arbeiten auf den\n"
    "Datendateien im Arbeitsverzeichnis oder in --data VERZEICHNIS:\n"
    "\n"
    "  calc     einen Auftrag (JSON) oder eine Preisliste (CSV) kalkulieren\n"
    "  script   eine Sitzung ohne Bildschirm nach einem Skript abspielen\n"
    "  check    die neun Datendateien prüfen, mit --repair ihre Schlüssel neu aufbauen\n"
    "  export   eine Datendatei als CSV ausgeben\n"
    "  import   eine CSV-Datei in eine Datendatei übernehmen\n"
    "  print    eine Liste (PrintLOH:Keyloid, ...) oder Angebot, Lieferschein, Rechnung eines\n"
    "           Auftrags (PrintAKA, ... --order ID) ohne Fenster als PDF ausgeben\n"
    "  help     diese Übersicht (auch -h, --help); razazo BEFEHL --help zeigt die Aufrufform\n"
    "\n"
    "razazo --version zeigt die Version.\n"
    "\n"
    "Rückgabewerte: 0 erledigt; 1 erledigt, aber mit Fehlern (siehe die Meldung); 2 falscher\n"
    "Aufruf oder unbrauchbare Eingabedatei; 3 innerer Fehler.\n";

// Usage texts, one per command. CommandUsage returns them for help COMMAND and for --help among a
// command's arguments.
constexpr char kCalcUsage[] =
    "Aufruf: razazo calc < AUFTRAG.json\n"
    "        razazo calc --csv PREISLISTE.csv     (--csv - liest die Standardeingabe)\n"
    "\n"
    "Kalkuliert einen Auftrag, gegeben als JSON-Objekt mit Feldern des Kalkulationssatzes ohne\n"
    "Präfix ({\"EST\": 100, \"DOMH\": 1.4, ...}; \"variant\": \"akalk\" für eine\n"
    "Auftragsposition), und gibt den kalkulierten Satz, die Hinweise und das Feld, an dem die\n"
    "Kalkulation anhielt, als JSON aus. Eine Preisliste: die erste Zeile nennt die Felder, jede "
    "weitere ist ein\n"
    "Auftrag mit ebenso vielen Zellen. Mit ',' zwischen den Zellen haben Zahlen einen\n"
    "Dezimalpunkt (1234.5), mit ';' ein Dezimalkomma und '.' nur zwischen Dreiergruppen\n"
    "(1.234,5).\n"
    "\n"
    "Rückgabewerte: 0 kalkuliert; 1 kalkuliert, aber ein Ergebnis ist unendlich oder keine Zahl\n"
    "(die Felder stehen auf der Fehlerausgabe), oder die Ausgabe ließ sich nicht schreiben;\n"
    "2 Eingabe abgelehnt (nichts ausgegeben) oder falscher Aufruf.\n";

constexpr char kScriptUsage[] =
    "Aufruf: razazo script SKRIPT\n"
    "\n"
    "Startet das Programm ohne Bildschirm und spielt das Skript: eine Aktion oder Prüfung je\n"
    "Zeile (start, frame, window, menu, type, press, key, choose, tab, answer, close, timer,\n"
    "expect ...; siehe README.md). Das ganze Skript wird gelesen, bevor die erste Zeile läuft.\n"
    "\n"
    "Rückgabewerte: 0 alle Zeilen liefen und alle Prüfungen stimmen; 1 eine Prüfung oder\n"
    "Aktion schlug fehl, eine Meldung blieb unbeantwortet, oder das Programm endete vor der\n"
    "letzten Zeile (die Ausgabe nennt die Zeile); 2 eine Zeile ist unlesbar, das Skript lässt\n"
    "sich nicht lesen, oder falscher Aufruf.\n";

constexpr char kCheckUsage[] =
    "Aufruf: razazo check [--repair]\n"
    "\n"
    "Prüft die neun Datendateien: eine Zeile je Datei (in Ordnung mit der Zahl der Sätze,\n"
    "fehlt, Schlüssel beschädigt, beschädigt oder fremd). --repair baut beschädigte Schlüssel\n"
    "neu auf; sonst wird nichts geschrieben.\n"
    "\n"
    "Rückgabewerte: 0 jede vorhandene Datei ist in Ordnung; 1 eine Datei ist beschädigt (auf der\n"
    "Fehlerausgabe genannt) oder die Ausgabe ließ sich nicht schreiben; 2 falscher Aufruf;\n"
    "4 keine ist beschädigt, aber eine andere Station schrieb gerade: später noch einmal prüfen.\n";

constexpr char kExportUsage[] =
    "Aufruf: razazo export DATEI [--key SCHLÜSSEL]     (z. B. razazo export lohn --key "
    "LOH:Keylbez)\n"
    "\n"
    "Gibt die Sätze der Datendatei als CSV aus (UTF-8, Kopfzeile mit den Feldnamen), in der\n"
    "Reihenfolge der Sätze oder des Schlüssels.\n"
    "\n"
    "Rückgabewerte: 0 ausgegeben; 1 unbekannte Datei oder Schlüssel, die Datei fehlt oder lässt\n"
    "sich nicht lesen, oder die Ausgabe ließ sich nicht schreiben; 2 falscher Aufruf.\n";

constexpr char kImportUsage[] =
    "Aufruf: razazo import DATEI CSV     (CSV \"-\" liest die Standardeingabe)\n"
    "\n"
    "Übernimmt die Zeilen der CSV-Datei (UTF-8, Kopfzeile mit Feldnamen, Zahlen mit '.',\n"
    "Datum JJJJ-MM-TT) als Sätze in die Datendatei: alle in einer Transaktion, oder keine.\n"
    "\n"
    "Rückgabewerte: 0 übernommen; 1 eine Zeile wurde abgelehnt (die Meldung nennt Zeile und\n"
    "Feld; nichts übernommen) oder die Ausgabe ließ sich nicht schreiben; 2 die CSV-Datei lässt\n"
    "sich nicht lesen, oder falscher Aufruf.\n";

constexpr char kPrintUsage[] =
    "Aufruf: razazo print NAME [--pdf DATEI]     (z. B. razazo print PrintLOH:Keyloid --pdf "
    "lohn.pdf)\n"
    "        razazo print PrintAKA|PrintAKAlief|PrintAKArech --order ID [--pdf DATEI]\n"
    "\n"
    "Druckt eine der Listen des Menüs \"Ausdrucke\" ohne Fenster und ohne Vorschau als PDF\n"
    "(A4, Schriften eingebettet) in die DATEI, ohne --pdf oder mit --pdf - auf die\n"
    "Standardausgabe. NAME ist der Name der Liste wie im Menü: PrintLOH:Keyloid,\n"
    "PrintAUF:KeyKund, ... Die Datei entsteht erst, wenn sie ganz geschrieben ist.\n"
    "Mit --order ID das Angebot (PrintAKA), den Lieferschein (PrintAKAlief) oder die\n"
    "Rechnung (PrintAKArech) des gespeicherten Auftrags mit dieser Id (AUF:AUFID), mit den\n"
    "gespeicherten Werten.\n"
    "\n"
    "Rückgabewerte: 0 gedruckt; 1 die Datendatei hat keine Sätze (\"Keine Datensaetze fuer\n"
    "die Aktion vorhanden.\"), es gibt keinen Auftrag mit der Id oder er hat keine Positionen,\n"
    "eine Datei ließ sich nicht lesen, oder das PDF ließ sich nicht schreiben; 2 unbekannte\n"
    "Liste (die bekannten werden genannt) oder falscher Aufruf.\n";

// Both spellings count, whether as the command word or among a command's arguments.
bool IsHelpWord(const std::string& w) { return w == "--help" || w == "-h"; }

// Flushes the command's standard output; a write that failed turns success into failure.
int FinishOutput(int code) {
  // Cleared so that only an error number set while flushing is reported, not one left behind by an
  // earlier call.
  errno = 0;
  std::cout.flush();
  // Both layers are checked: std::cout keeps its own error state, while fflush and ferror cover
  // the C stdio buffer of stdout.
  bool failed = !std::cout;
  if (std::fflush(stdout) != 0) failed = true;
  if (std::ferror(stdout)) failed = true;
  // Read before any further call can overwrite errno.
  int error_number = errno;
  if (!failed) return code;
  // A failure without an error number is still reported, just without a reason in brackets.
  std::string reason = error_number ? " (" + SystemErrorText(error_number) + ")" : "";
  std::fprintf(stderr, "razazo: die Ausgabe ließ sich nicht schreiben%s\n", reason.c_str());
  // Only success is downgraded: 0 becomes 1, while a code that already reports a failure, such as
  // 2, is kept.
  return code == kExitDone ? kExitFailed : code;
}

// Writes without checking; a failed write is caught afterwards by FinishOutput in RunCommandLine.
int ShowText(const std::string& text) {
  std::cout << text;
  return kExitDone;
}

// Sets *gui only on the path that starts the GUI, so that RunCommandLine knows not to check
// standard output. Returns an exit code.
int Dispatch(int argc, char** argv, bool* gui) {
  std::vector<std::string> words(argv + 1, argv + argc);
  // --data DIR applies to every command, the GUI too.
  for (size_t i = 0; i < words.size(); ++i) {
    // Only the first --data is taken. The loop stops after it, and a later one stays among the
    // words like any other.
    if (words[i] == "--data") {
      if (i + 1 >= words.size()) {
        std::fprintf(stderr, "razazo: --data braucht ein Verzeichnis\n");
        return kExitUsage;
      }
      // The directory is changed before anything else, so every relative data file name, for the
      // commands and the GUI alike, resolves in DIR. A directory that cannot be entered is a usage
      // error (2).
      if (chdir(words[i + 1].c_str()) != 0) {
        int error_number = errno;
        std::fprintf(stderr, "razazo: Datenverzeichnis %s: %s\n",
                     ShortQuote(words[i + 1], 80).c_str(), SystemErrorText(error_number).c_str());
        return kExitUsage;
      }
      // Both words are removed, so the command, if there is one, is now the first word.
      words.erase(words.begin() + static_cast<long>(i), words.begin() + static_cast<long>(i) + 2);
      break;
    }
  }
  // Nothing but --data DIR, or no words at all, starts the GUI. RunGui still receives the
  // unchanged argc and argv, --data included.
  if (words.empty()) {
    *gui = true;
    return RunGui(argc, argv);
  }
  std::string cmd = words.front();
  std::vector<std::string> args(words.begin() + 1, words.end());

  // --version must stand alone: razazo --version x is refused with 2.
  if (cmd == "--version") {
    if (!args.empty()) {
      std::fprintf(stderr, "razazo: --version steht allein\n");
      return kExitUsage;
    }
    return ShowText("Razazo - Kalkulation " RAZAZO_VERSION "\n");
  }
  // help with no argument shows the overview, and with exactly one known command shows that
  // command's usage. Two or more arguments, or an unknown name, are refused with 2, and the
  // message names the first argument.
  if (cmd == "help" || IsHelpWord(cmd)) {
    if (args.empty()) return ShowText(CommandUsage(""));
    std::string usage = args.size() == 1 ? CommandUsage(args[0]) : "";
    if (usage.empty()) {
      std::fprintf(stderr,
                   "razazo: zu %s gibt es keine Hilfe (calc, script, check, export, "
                   "import, print)\n",
                   ShortQuote(args[0]).c_str());
      return kExitUsage;
    }
    return ShowText(usage);
  }
  // An empty usage text marks an unknown command, so CommandUsage doubles as the list of command
  // names.
  std::string usage = CommandUsage(cmd);
  if (usage.empty()) {
    std::fprintf(
        stderr,
        "razazo: unbekannter Befehl %s (calc, check, export, import, print, script; razazo "
        "--help zeigt sie; ohne Befehl startet das Programm)\n",
        ShortQuote(cmd).c_str());
    return kExitUsage;
  }
  // --help or -h anywhere among the arguments shows the command's usage instead of running it,
  // e.g. razazo calc --csv x --help.
  for (const std::string& a : args)
    if (IsHelpWord(a)) return ShowText(usage);
  if (cmd == "calc") return RunCalcCommand(args);
  if (cmd == "check") return RunCheckCommand(args);
  if (cmd == "export") return RunExportCommand(args);
  if (cmd == "import") return RunImportCommand(args);
  if (cmd == "print") return RunPrintCommand(args);
  return RunScriptCommand(args);
}

// Reads file descriptor 0 with read(2); a failed read throws, which the istream turns into
// badbit.
class InputBuffer final : public std::streambuf {
 protected:
  // Refills the whole buffer with one read of up to 64 KiB. The get area starts at the buffer's
  // first byte, which is returned without being consumed. A read interrupted by a signal is
  // retried, and zero bytes mean end of input.
  int_type underflow() override {
    for (;;) {
      ssize_t got = ::read(STDIN_FILENO, buf_, sizeof buf_);
      if (got > 0) {
        setg(buf_, buf_, buf_ + got);
        return traits_type::to_int_type(buf_[0]);
      }
      if (got == 0) return traits_type::eof();
      // errno is read right after the failed read, before anything else can change it.
      if (errno != EINTR) throw std::ios_base::failure(SystemErrorText(errno));
    }
  }

 private:
  // 64 KiB inside the object. StandardInput keeps its single instance static, so the buffer does
  // not live on a stack.
  char buf_[1 << 16];
};

}  // namespace

// Both objects are built on the first call and shared by every later caller, so bytes already
// buffered by one reader remain for the next.
std::istream& StandardInput() {
  static InputBuffer buffer;
  static std::istream in(&buffer);
  return in;
}

// The empty name gives the version line and the overview. An unknown name gives an empty string,
// which Dispatch takes as an unknown command.
std::string CommandUsage(const std::string& command) {
  if (command.empty())
    return std::string("Razazo - Kalkulation " RAZAZO_VERSION "\n\n") + kOverview;
  if (command == "calc") return kCalcUsage;
  if (command == "script") return kScriptUsage;
  if (command == "check") return kCheckUsage;
  if (command == "export") return kExportUsage;
  if (command == "import") return kImportUsage;
  if (command == "print") return kPrintUsage;
  return {};
}

// Common error numbers get a short German phrase meant to follow a file name in a message; any
// other number, say 999, gives "Systemfehler 999".
std::string SystemErrorText(int error_number) {
  switch (error_number) {
    case ENOENT:
      return "gibt es nicht";
    case EACCES:
    case EPERM:
      return "Zugriff verweigert";
    case EISDIR:
      return "ist ein Verzeichnis";
    case ENOTDIR:
      return "ein Teil des Pfades ist kein Verzeichnis";
    case ENAMETOOLONG:
      return "der Name ist zu lang";
    case ELOOP:
      return "zu viele symbolische Verweise";
    case EIO:
      return "Ein-/Ausgabefehler";
    case ENOSPC:
      return "kein Platz mehr auf dem Gerät";
    case EDQUOT:
      return "das Kontingent ist erschöpft";
    case EFBIG:
      return "die Datei ist zu groß";
    case EPIPE:
      return "die Gegenseite hat die Verbindung geschlossen";
    case EROFS:
      return "das Dateisystem ist nur lesbar";
    case EMFILE:
    case ENFILE:
      return "zu viele offene Dateien";
    case ENOMEM:
      return "nicht genug Arbeitsspeicher";
    case ENXIO:
    case ENODEV:
      return "das Gerät gibt es nicht";
    default:
      return "Systemfehler " + std::to_string(error_number);
  }
}

std::string OpenInputFile(const std::string& path, std::ifstream& file) {
  // Opened without blocking, so that a FIFO is refused instead of waiting for a writer.
  int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  // A path that cannot be opened at all reports why; a missing file, for example, gives "gibt es
  // nicht".
  if (fd < 0) return SystemErrorText(errno);
  struct stat st;
  int rc = ::fstat(fd, &st);
  // Saved before close, which may change errno.
  int error_number = errno;
  ::close(fd);
  if (rc != 0) return SystemErrorText(error_number);
  // A directory gets its own text before the general refusal of anything that is not a regular
  // file, such as a device, FIFO or socket.
  if (S_ISDIR(st.st_mode)) return "ist ein Verzeichnis";
  if (!S_ISREG(st.st_mode)) return "ist keine gewöhnliche Datei";
  // The check used its own descriptor, which is already closed; the stream opens the path again,
  // in binary mode.
  file.open(path, std::ios::binary);
  if (!file) return "lässt sich nicht öffnen";
  return {};
}

// Every exit code leaves through here, and an exception thrown anywhere below ends the command
// with 3.
int RunCommandLine(int argc, char** argv) {
  bool gui = false;
  try {
    int code = Dispatch(argc, argv, &gui);
    // The GUI's code is returned as it is. For a command, standard output is flushed, and a write
    // error turns 0 into 1.
    return gui ? code : FinishOutput(code);
  } catch (const std::bad_alloc&) {
    std::fprintf(stderr, "razazo: nicht genug Arbeitsspeicher; abgebrochen\n");
  } catch (const std::exception& e) {
    std::fprintf(stderr, "razazo: innerer Fehler, abgebrochen: %s\n",
                 ShortQuote(e.what(), 200).c_str());
  }
  // Both catches end here, and standard output is neither flushed nor checked on this path.
  return kExitInnerFault;
}

}  // namespace razazo
