/*
 * Builds the text of the communication log: time stamps, the log file's name from a sanitized user
 * name and a start stamp, and one line for each kind of event. Commands, replies, models, ports
 * and drop reasons pass through Printable before they are written.
 */
#include "link/core/LogFormat.h"

#include "base/core/Printable.h"

#include <pwd.h>
#include <sys/types.h>

#include <cstdio>

namespace vm::logfmt {

std::string TimeStamp(int hour, int minute, int second, int msec) {
  char buf[32];
  // Each field is zero-padded: 9, 5, 3, 7 gives "09:05:03.007".
  std::snprintf(buf, sizeof buf, "%02d:%02d:%02d.%03d", hour, minute, second, msec);
  return buf;
}

std::string StartStamp(int year, int month, int day, int hour, int minute, int second) {
  char buf[40];
  // Month comes first, then day and the last two digits of the year, with dashes between fields
  // and an underscore before the time; it has no slashes or colons, so it fits in a file name.
  std::snprintf(buf, sizeof buf, "%02d-%02d-%02d_%02d-%02d-%02d", month, day, year % 100, hour,
                minute, second);
  return buf;
}

std::string SanitizeUserName(std::string_view name) {
  std::string out;
  out.reserve(name.size());
  for (unsigned char c : name) {
    // Control bytes, DEL and both path separators become '_', so the name cannot add a directory
    // level.
    bool bad = c < 32 || c == 127 || c == '/' || c == '\\';
    out += bad ? '_' : char(c);
  }
  // ".." next to a separator is harmless once separators are gone, but a
  // name made only of dots would still read like a directory; replace every
  // run of two or more dots.
  for (size_t i = 0; (i = out.find("..", i)) != std::string::npos;) {
    while (i < out.size() && out[i] == '.') out[i++] = '_';
  }
  // Keep the whole name within the usual 255-byte file-name limit.
  if (out.size() > 200) out.resize(200);
  return out;
}

std::string LogUser(std::string_view username, std::string_view user, unsigned uid) {
  // The first non-empty source wins: the first argument, then the second, then the password
  // database's name for uid, and otherwise the uid in decimal.
  if (!username.empty()) return std::string(username);
  if (!user.empty()) return std::string(user);
  if (const passwd *pw = ::getpwuid(uid_t(uid)); pw && pw->pw_name && *pw->pw_name) return pw->pw_name;
  return std::to_string(uid);
}

std::string FileName(std::string_view user, std::string_view stamp) {
  // The user part is sanitized here, but the stamp is inserted exactly as given.
  return "SystemLogFile_" + SanitizeUserName(user) + "_" + std::string(stamp) + ".txt";
}

std::string Header(std::string_view date, std::string_view time) {
  return "System Communication Log File " + std::string(date) + "," + std::string(time);
}

std::string Trying(int port, int baud) {
  return "Trying on port: " + std::to_string(port) + ", baud:" + std::to_string(baud);
}

std::string Trying(std::string_view port, int baud) {
  return "Trying on port: " + std::string(port) + ", baud:" + std::to_string(baud);
}

std::string Sent(std::string_view time, std::string_view command) {
  // The padded "Sent    " is as wide as "Received", so the time stamps of both kinds of line line
  // up in the log.
  return "Sent    (" + std::string(time) + "): " + Printable(command);
}

std::string Received(std::string_view time, std::string_view reply) {
  return "Received(" + std::string(time) + "): " + Printable(reply);
}

std::string ExceptionError(std::string_view time) {
  return "Exception Error (" + std::string(time);
}

std::string CommandDisabled(std::string_view time, std::string_view command) {
  return "Command Disabled:    (" + std::string(time) + "): " + Printable(command);
}

std::string PortInUse(std::string_view time, std::string_view command) {
  return "Comport in use:    (" + std::string(time) + "): " + Printable(command);
}

std::string TimeoutError(std::string_view time) {
  return "Timeout Error(" + std::string(time) + ")";
}

std::string NotAnswered(std::string_view time, std::string_view command) {
  return "Not answered, not sent again:    (" + std::string(time) + "): " + Printable(command);
}

std::string ConnectionDropped(std::string_view time, std::string_view why) {
  return "Connection dropped(" + std::string(time) + "): " + Printable(why);
}

std::string InstrumentBack(std::string_view time, std::string_view port, std::string_view model, int serial) {
  return "Instrument back(" + std::string(time) + "): Model " + Printable(model) + ", serial " +
         std::to_string(serial) + " on " + Printable(port);
}

std::string OtherUnit(std::string_view time, std::string_view port, std::string_view model, int serial) {
  return "Other unit(" + std::string(time) + "): Model " + Printable(model) + ", serial " +
         std::to_string(serial) + " answers on " + Printable(port);
}

}  // namespace vm::logfmt
