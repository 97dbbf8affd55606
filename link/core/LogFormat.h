#pragma once
// Texts of the communication log: the file name and every line. The blanks
// inside the literals are part of the format that users' tools read.
#include <string>
#include <string_view>

namespace vm::logfmt {

// "hh:nn:ss.zzz": 24-hour clock, three-digit milliseconds.
std::string TimeStamp(int hour, int minute, int second, int msec);
// "mm-dd-yy_hh-nn-ss", fixed for a whole run and part of the file name.
std::string StartStamp(int year, int month, int day, int hour, int minute, int second);

// Makes a user name safe to embed in a file name: path separators, control
// characters and ".." cannot take the file out of the working directory.
std::string SanitizeUserName(std::string_view name);
// The user part of the file name: USERNAME, else USER (as given), else the
// account name of `uid`, else the number itself.
std::string LogUser(std::string_view username, std::string_view user, unsigned uid);
// "SystemLogFile_" + user + "_" + stamp + ".txt" (user sanitised here).
std::string FileName(std::string_view user, std::string_view stamp);

// The header shows date + "," + time in the user's formats (vm::UserDateText).
std::string Header(std::string_view date, std::string_view time);
// Commands and replies are written with their control and non-ASCII bytes
// escaped (vm::Printable): `cat` of a log must not replay a reply's escape
// sequences, and one event stays one line.
std::string Trying(int port, int baud);
// The same for a port named by its network address.
std::string Trying(std::string_view port, int baud);
std::string Sent(std::string_view time, std::string_view command);
std::string Received(std::string_view time, std::string_view reply);
std::string ExceptionError(std::string_view time);
std::string CommandDisabled(std::string_view time, std::string_view command);
std::string PortInUse(std::string_view time, std::string_view command);
std::string TimeoutError(std::string_view time);
// A command that got no reply and is not sent again.
std::string NotAnswered(std::string_view time, std::string_view command);
// The port was let go because the far end broke the protocol (`why` names
// the port).
std::string ConnectionDropped(std::string_view time, std::string_view why);
// The lost instrument answered again on `port` and the program goes on there.
std::string InstrumentBack(std::string_view time, std::string_view port, std::string_view model, int serial);
// Another unit than the lost one answers on `port` (not adopted).
std::string OtherUnit(std::string_view time, std::string_view port, std::string_view model, int serial);

}  // namespace vm::logfmt
