/*
 * Holds the report's wording as two parallel tables, one per language, and fills values into a
 * chosen text. A caller picks a table once with ReportTexts and reads its fields; texts with %s
 * marks can then go through FillText. The tables are constant and live as long as the program, so
 * references and pointers into them stay good.
 */
#include "scanner/ReportTexts.h"

namespace {
// Entries are matched to fields by position alone. A text added, removed or moved here needs the
// same change in the other table and in the struct, or later texts shift to the wrong field. The
// six count labels are padded to 19 characters, so the numbers after them line up.
const TReportTexts english = {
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
    "Cannot read ",
    "Files checked:     ",
    "Files infected:    ",
    "Files cured:       ",
    "Files deleted:     ",
    "Not checked:       ",
    "Read errors:       ",
    "Scanning ",
    "No signature database in",
    "Get one with freshclam, or name one with /d:PATH.",
    "Signature database error",
    "The signature database is %u days old: update it with freshclam.",
    "Loading signatures from",
    "Daemon %s dropped: %s",
    "No daemon answers: %s",
    "Daemon %s not used: %s",
    "too large for the daemon",
    "no daemon left to check it",
    "the daemon at %s could not check it: %s",
    "no target given (try --help)",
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
};

// The %s marks must keep the order of the English text, because values are filled in by order and
// not by number. The count labels are 19 characters here too, counted in letters and not in UTF-8
// bytes.
const TReportTexts russian = {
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
    "Не читается ",
    "Проверено файлов:  ",
    "Заражено файлов:   ",
    "Исправлено файлов: ",
    "Стерто файлов:     ",
    "Не проверено:      ",
    "Ошибок чтения:     ",
    "Просмотр ",
    "Нет базы сигнатур в",
    "Загрузите её командой freshclam или укажите ключом /d:ПУТЬ.",
    "Ошибка базы сигнатур",
    "Базе сигнатур %u дн.: обновите её командой freshclam.",
    "Загрузка сигнатур из",
    "Демон %s отключён: %s",
    "Ни один демон не отвечает: %s",
    "Демон %s не используется: %s",
    "слишком велик для демона",
    "не осталось демона для проверки",
    "демон %s не смог проверить: %s",
    "не задан объект проверки (см. --help)",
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
};
}  // namespace

// The parameter hides the table of the same name, so the table needs the :: in front.
const TReportTexts& ReportTexts(bool russian) { return russian ? ::russian : english; }

std::string FillText(const char* text, const std::string& a, const std::string& b) {
    std::string out;
    const std::string* args[] = {&a, &b};
    size_t next = 0;
    for (const char* p = text; *p; ++p) {
        // Each %s takes the next value: "cannot resolve %s: %s" with "h1" and "timeout" gives
        // "cannot resolve h1: timeout". A third %s and other marks such as %u are copied
        // unchanged. A percent sign at the very end compares against the closing zero, so nothing
        // is read past the text.
        if (p[0] == '%' && p[1] == 's' && next < 2) {
            out += *args[next++];
            ++p;
        } else {
            out += *p;
        }
    }
    return out;
}
