/*
 * Keeps one table of fixed texts for each of two languages and builds the phrases that depend on a
 * value. A caller picks a table with ReportTexts, then passes its entries to the helpers: FillText
 * puts arguments into a template, CountOf joins a number to the right word form, and LimitReason
 * turns an engine's alert into a phrase with the limit's value. The helpers are told the language
 * only through the texts they receive. The tables are constant and the helpers keep no state
 * between calls, so there is no order of calls to observe.
 */
#include "virotrap/TReportTexts.h"
#include <algorithm>
#include <cstring>
#include <vector>

namespace {
// Entries are matched to the fields of TReportTexts by position alone. All are const char*, so a
// swapped pair still compiles, and a missing entry shifts the later ones and leaves the last field
// null. Add a text at the same place in the struct and in both tables. Two entries are written as
// adjacent literals that join into one; a comma between the halves would shift everything after
// them. Leading and trailing blanks belong to the texts, and the summary labels are all padded to
// 19 columns.
const TReportTexts kEnglish = {
    "Virotrap for Linux Version ",
    "Checking disk",
    "Checking",
    "Drive %s not ready",
    "Check another diskette (Y/N) ? ",
    "Virus (",
    " - left in place",
    " - moved to quarantine",
    " - damaged, left in place",
    " - damaged, moved to quarantine",
    " - move to quarantine (Y/N) ? ",
    ", left in place",
    ", moved to quarantine",
    " - cannot move to quarantine",
    "Not checked (",
    "Not checked whole (",
    "Cannot read ",
    "Files checked:     ",
    "Files infected:    ",
    "Files cured:       ",
    "Files deleted:     ",
    "Not checked:       ",
    "Not checked whole: ",
    "Read errors:       ",
    "Scanning ",
    "No signature database in",
    "Get the signatures with the updater: sudo apt install clamav-freshclam (it runs freshclam); or name a "
    "database with /d:PATH (in vtshell: Options, Alt-O, Additional options).",
    "Signature database error",
    "The signature database is %s old: update it with freshclam.",
    "Loading signatures from",
    "Daemon %s dropped: %s",
    "No daemon answers: %s",
    "Daemon %s not used: %s",
    "too large for the daemon",
    "no daemon left to check it",
    "the daemon at %s could not check it: %s",
    "no target given",
    "empty target",
    "%s takes no further arguments",
    "%s takes one argument",
    "unknown option: %s",
    "/d: needs a database file or folder",
    "/c: needs daemon addresses separated by commas",
    "no daemon address after /c:",
    "not a socket path or HOST:PORT: %s",
    "socket path too long: %s",
    "bad socket path: %s",
    "invalid drive",
    "path not found",
    "access denied",
    "file or folder not found",
    "cannot resolve %s: %s",
    "name resolution of %s timed out",
    "cannot connect",
    "connect timed out",
    "the daemon stopped reading (timed out)",
    "send failed",
    "receive failed",
    "the daemon closed the connection",
    "the daemon closed the connection in a reply",
    "the daemon sent more than one reply",
    "reply too long",
    "no reply within %s",
    "not connected",
    "read error",
    "unexpected reply: %s",
    "%s signatures",
    "database %s",
    " of %s",
    "clamd %s at %s",
    "cannot set up the engine",
    "not a file or folder",
    "the file changed while it was checked",
    "cannot read it",
    "cannot write the record",
    "cannot move it",
    "cannot copy it",
    "cannot remove it",
    "%s: not the user's own folder",
    "the folder moved while it was checked",
    "The quarantine (%s) is empty.",
    "(original place unknown)",
    "Restored %s",
    "no such quarantine entry: %s",
    "the quarantined file does not match its record",
    "a file of that name is there: %s",
    "a link on the way: %s",
    "a folder of another user on the way: %s",
    "the file's original place is not known",
    "cannot restore it",
    "cannot delete it",
    "cannot delete its record",
    " (try --help)",
    "Not loaded (not a regular file): %s",
    "day|days",
    "file size limit",
    "scan size limit",
    "file count limit",
    "nesting limit",
    "time limit",
    "engine limit",
    "MB",
    "KB",
    "bytes",
    "s",
    "ms",
    "no answer to PING within %s",
    "cancelled",
    "waiting for %s",
    "Daemon %s answers again: %s",
    "No daemon is left: the remaining files are not checked.",
    "No daemon is left: the signatures loaded here check the remaining files.",
    "The local daemon (%s) does not answer: the signatures load here.",
    "it ended a daemon",
    "could not check %s files in a row: %s",
    "the daemon's %s",
    "Daemons differ in their signature databases: %s",
    "%s at %s",
    "no database version",
    "unknown keyword %s",
    "%s needs a value",
    "%s is given twice",
    "%s needs a whole number from 1 to %s",
    "cannot read %s: %s",
    "%s can be changed by another user: not read",
    "byte|bytes",
    "GB",
    ".",
    "Deleted from the quarantine: %s",
    "%s is not a regular expression: %s",
    "%s needs a size: a whole number of bytes, or of kilobytes, megabytes or gigabytes with K, M or G after it",
    "Excluded: %s",
    "The daemons scan with their own size limits (MaxFileSize and MaxScanSize of their clamd.conf), not with "
    "those given here.",
    "the scan process ended on it",
};

// Same order as kEnglish, entry for entry. FillText fills placeholders from left to right, so a
// translation must name its arguments in the same order as the English text: in the text about
// files failed in a row, the count comes first and the reason second. Counted words carry three
// forms here instead of two. Summary labels are padded by letters, not bytes, since a Cyrillic
// letter takes two bytes in UTF-8.
const TReportTexts kRussian = {
    "Virotrap для Linux Версия ",
    "Проверка диска",
    "Проверка",
    "Диск %s не готов",
    "Обработать еще один диск (Y/N) ? ",
    "Найден вирус (",
    " - оставлен на месте",
    " - перемещён в карантин",
    " - повреждён, оставлен на месте",
    " - повреждён, перемещён в карантин",
    " - переместить в карантин (Y/N) ? ",
    ", оставлен на месте",
    ", перемещён в карантин",
    " - не удалось переместить в карантин",
    "Не проверен (",
    "Проверен не целиком (",
    "Не читается ",
    "Проверено файлов:  ",
    "Заражено файлов:   ",
    "Исправлено файлов: ",
    "Стерто файлов:     ",
    "Не проверено:      ",
    "Проверено частично:",
    "Ошибок чтения:     ",
    "Просмотр ",
    "Нет базы сигнатур в",
    "Получите сигнатуры программой обновления: sudo apt install clamav-freshclam (она запускает freshclam); "
    "или укажите базу ключом /d:ПУТЬ (в vtshell: Options, Alt-O, Additional options).",
    "Ошибка базы сигнатур",
    "База сигнатур выпущена %s назад: обновите её командой freshclam.",
    "Загрузка сигнатур из",
    "Демон %s отключён: %s",
    "Ни один демон не отвечает: %s",
    "Демон %s не используется: %s",
    "слишком велик для демона",
    "не осталось демона для проверки",
    "демон %s не смог проверить: %s",
    "не задан объект проверки",
    "пустой объект проверки",
    "%s не принимает других аргументов",
    "%s принимает один аргумент",
    "неизвестный ключ: %s",
    "/d: требует файл или папку базы сигнатур",
    "/c: требует адреса демонов через запятую",
    "нет адреса демона после /c:",
    "не путь к сокету и не ХОСТ:ПОРТ: %s",
    "слишком длинный путь к сокету: %s",
    "неверный путь к сокету: %s",
    "неверный диск",
    "путь не найден",
    "доступ запрещён",
    "файл или папка не найдены",
    "не удалось найти адрес %s: %s",
    "поиск адреса %s не завершился вовремя",
    "не удалось соединиться",
    "соединение не установлено вовремя",
    "демон перестал принимать данные (время истекло)",
    "ошибка передачи",
    "ошибка приёма",
    "демон закрыл соединение",
    "демон закрыл соединение посреди ответа",
    "демон прислал больше одного ответа",
    "слишком длинный ответ",
    "нет ответа за %s",
    "нет соединения",
    "ошибка чтения",
    "непонятный ответ: %s",
    "сигнатур: %s",
    "база %s",
    " от %s",
    "clamd %s по адресу %s",
    "не удалось подготовить движок",
    "не файл и не папка",
    "файл изменился во время проверки",
    "не удалось прочитать файл",
    "не удалось записать сведения о файле",
    "не удалось переместить файл",
    "не удалось скопировать файл",
    "не удалось удалить файл",
    "%s: папка принадлежит не пользователю",
    "папка перемещена во время проверки",
    "Карантин (%s) пуст.",
    "(исходное место неизвестно)",
    "Восстановлен %s",
    "в карантине нет записи %s",
    "файл в карантине не совпадает со своей записью",
    "на этом месте уже есть файл: %s",
    "на пути символическая ссылка: %s",
    "на пути папка другого пользователя: %s",
    "исходное место файла неизвестно",
    "не удалось восстановить файл",
    "не удалось удалить файл",
    "не удалось удалить запись о файле",
    " (см. --help)",
    "Не загружен (не обычный файл): %s",
    "день|дня|дней",
    "предел размера файла",
    "предел объёма проверки",
    "предел числа файлов",
    "предел вложенности",
    "предел времени",
    "предел движка",
    "МБ",
    "КБ",
    "байт",
    "с",
    "мс",
    "нет ответа на PING за %s",
    "прервано",
    "ожидание демона %s",
    "Демон %s снова отвечает: %s",
    "Не осталось ни одного демона: остальные файлы не проверяются.",
    "Не осталось ни одного демона: остальные файлы проверяются сигнатурами, загруженными здесь.",
    "Местный демон (%s) не отвечает: сигнатуры загружаются здесь.",
    "он вывел демона из строя",
    "подряд не смог проверить файлов: %s (%s)",
    "%s у демона",
    "У демонов разные базы сигнатур: %s",
    "%s по адресу %s",
    "база без номера",
    "неизвестное ключевое слово %s",
    "для %s нужно значение",
    "%s задан дважды",
    "для %s нужно целое число от 1 до %s",
    "не удалось прочитать %s: %s",
    "%s может изменить другой пользователь: файл не прочитан",
    "байт|байта|байт",
    "ГБ",
    ",",
    "Удалён из карантина: %s",
    "%s — не регулярное выражение: %s",
    "для %s нужен размер: целое число байт или килобайт, мегабайт, гигабайт с буквой K, M или G после него",
    "Исключён из проверки: %s",
    "Демоны проверяют со своими пределами размера (MaxFileSize и MaxScanSize из их clamd.conf), а не с "
    "заданными здесь.",
    "на нём завершился процесс проверки",
};
}  // namespace

// The reference is to a table that lasts as long as the program, so a caller may keep it, as
// TReport does.
const TReportTexts& ReportTexts(bool russian) { return russian ? kRussian : kEnglish; }

// The number of forms, not a language flag, selects the grammar: fewer than three follow the
// English rule, three the Russian one. forms must not be null.
std::string CountOf(const char* forms, uint64_t n) {
    std::vector<std::string> words;
    // Cuts forms at each bar. The word after the last bar has no bar of its own, which sets p to
    // null and ends the loop, so even an empty string yields one (empty) word and words is never
    // empty below.
    for (const char *p = forms, *bar; p; p = bar ? bar + 1 : nullptr) {
        bar = strchr(p, '|');
        words.emplace_back(p, bar ? size_t(bar - p) : strlen(p));
    }
    size_t form;
    // With two forms only 1 is singular, so 0 gives "0 days". With three, the last digit decides
    // except for 11 to 14: 21 takes form 0 ("21 день"), 22 form 1 ("22 дня"), while 11, 12 and 0
    // take form 2 ("11 дней"). The test on n % 100 keeps 111 and 112 in form 2 as well.
    if (words.size() < 3)
        form = n == 1 ? 0 : 1;
    else
        form = n % 10 == 1 && n % 100 != 11 ? 0 : n % 10 >= 2 && n % 10 <= 4 && (n % 100 < 12 || n % 100 > 14) ? 1 : 2;
    // The clamp lets a text with a single form serve for every number, where the rule above may
    // have picked form 1.
    return std::to_string(n) + " " + words[std::min(form, words.size() - 1)];
}

namespace {
// The division drops any remainder, so callers pass a unit that divides n exactly.
std::string Amount(uint64_t n, uint64_t unit, const char* name) { return std::to_string(n / unit) + " " + name; }

// Picks the largest of three units that gives a whole number, so the value shown is exact:
// 26214400 becomes "25 MB", 10240 "10 KB", and 1536, not a multiple of 1024, stays "1536 bytes".
std::string Size(const TReportTexts& t, uint64_t bytes) {
    // Must come before the test for 1024, which every whole megabyte passes too. Zero would also
    // pass here, but LimitReason leaves out a zero limit before calling.
    if (bytes % (1 << 20) == 0) return Amount(bytes, 1 << 20, t.UnitMegabytes);
    if (bytes % 1024 == 0) return Amount(bytes, 1024, t.UnitKilobytes);
    return Amount(bytes, 1, t.UnitBytes);
}
}  // namespace

// For the alert "Heuristics.Limits.Exceeded.MaxFileSize" and a FileSize of 26214400 the English
// result is "file size limit 25 MB"; with FileSize 0 it is just "file size limit".
std::string LimitReason(const TReportTexts& t, const std::string& alert, const TLimitValues& v) {
    const std::string prefix = "Heuristics.Limits.Exceeded.";
    // rfind with position 0 can match only at the start, so it is a prefix test. An alert without
    // the prefix is kept whole, and a bare "MaxFiles" is still recognised below.
    std::string limit = alert.rfind(prefix, 0) == 0 ? alert.substr(prefix.size()) : alert;
    // Adds the blank only when there is a value, so an untold limit leaves no trailing blank.
    auto with = [](const char* text, const std::string& value) { return value.empty() ? text : text + (" " + value); };
    if (limit == "MaxFileSize") return with(t.LimitFileSize, v.FileSize ? Size(t, v.FileSize) : "");
    if (limit == "MaxScanSize") return with(t.LimitScanSize, v.ScanSize ? Size(t, v.ScanSize) : "");
    if (limit == "MaxFiles") return with(t.LimitFiles, v.Files ? std::to_string(v.Files) : "");
    if (limit == "MaxRecursion") return with(t.LimitRecursion, v.Recursion ? std::to_string(v.Recursion) : "");
    // Time comes in milliseconds and is shown in seconds only when nothing is lost: 120000 gives
    // "120 s", 1500 gives "1500 ms".
    if (limit == "MaxScanTime")
        return with(t.LimitScanTime, !v.ScanTime         ? ""
                                     : v.ScanTime % 1000 ? Amount(v.ScanTime, 1, t.UnitMilliseconds)
                                                         : Amount(v.ScanTime, 1000, t.UnitSeconds));
    // A limit not named above is shown by the engine's own name, untranslated, so that the reader
    // still learns which one it was.
    return with(t.LimitOther, limit);
}

// Not printf: only "%s" is special, and "%%" or "%d" is copied as it stands. An argument for which
// the text has no placeholder is dropped; a second placeholder filled by the default b becomes
// nothing.
std::string FillText(const char* text, const std::string& a, const std::string& b) {
    std::string out;
    // Pointers to the caller's strings, which outlive the call, so neither is copied before it is
    // appended.
    const std::string* args[] = {&a, &b};
    size_t next = 0;
    for (const char* p = text; *p; ++p) {
        // Reading p[1] stays in bounds, because p[0] is '%' and the terminating zero is at worst
        // the next character. Once both arguments are used, a further "%s" is copied literally.
        if (p[0] == '%' && p[1] == 's' && next < 2) {
            // The argument goes straight to out and is not scanned again, so a file name that
            // contains "%s" appears unchanged and does not use up the next argument.
            out += *args[next++];
            // Steps onto the 's'; the loop's own increment then passes it.
            ++p;
        } else {
            out += *p;
        }
    }
    return out;
}
