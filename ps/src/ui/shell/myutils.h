#pragma once
// Crash handling and device identity: the small platform layer PelMar needs from the system.
#include <QString>
#include <QStringList>
#include <cstdint>
#include <string>
#include <vector>

// ---- crash handling ---------------------------------------------------------------------------
// Linux has no counterpart of the runtime library's invalid-parameter handler: bad arguments to
// C library calls report errors or fault, and a fault reaches the signal handler below.

// Texts the crash handlers read; written by main before any window exists, then only read.
extern QString crashVersionText;     // "V" + installed version, or empty
extern QString crashDumpDir;         // folder of the dump, relative to the working directory
extern QStringList crashUploadArgs;  // the four arguments of the crash-report uploader

// The message shown after a crash.
extern const char kCrashMessage[];

// Where the crash handlers find their helpers: the uploader "logRelay" in appDir and the
// program that shows kCrashMessage (PelMar itself, started with kCrashMessageArg).
// logDir/logProgram name glog's folder and program ("MAIN"): the line goes to its log files too.
struct CrashHelpers {
  QString appDir;
  QString messageProgram;
  QString logDir;
  QString logProgram;
};

// Argument that starts PelMar in its crash-message mode.
extern const char kCrashMessageArg[];

// Installs the fatal-signal handlers (on an alternate stack) and the terminate handler.
// Takes a snapshot of crashVersionText, crashDumpDir and the local time offset; call
// setCrashUploadArgs afterwards to give the uploader its arguments.
void installCrashHandlers(const CrashHelpers& helpers);

// Stores crashUploadArgs and hands them to the installed handlers.
void setCrashUploadArgs(const QStringList& args);

// Dump file name for a crash at the given UTC time, with the local offset of start-up:
// dir + "/dump_" + version + "_" + "yyyy-MM-dd_HH-mm-ss" + ".dmp".
std::string crashDumpName(const std::string& dir, const std::string& version, int64_t utcSeconds,
                          int64_t offsetSeconds);

// Test seam: called inside the crash handler right after its one-shot check (null in PelMar).
extern void (*crashHandlerProbe)();

// Crash-message mode: shows kCrashMessage in a message box and returns when it is closed.
int runCrashMessage();

// ---- device identity --------------------------------------------------------------------------

// A network interface as the routing layer names it, and an adapter with its hardware address.
struct InterfaceEntry {
  int index = 0;
  std::string name;
};
struct AdapterEntry {
  std::string name;
  std::vector<uint8_t> address;
};

// "%02X-%02X-%02X-%02X-%02X-%02X" of the first six bytes; empty when fewer than six.
std::string formatMac(const std::vector<uint8_t>& address);

// The id of the interface with index bestIndex (the first entry when none has it), matched to
// the first adapter whose name occurs in that interface's name; empty when nothing matches.
std::string selectAdapterMac(int bestIndex, const std::vector<InterfaceEntry>& interfaces,
                             const std::vector<AdapterEntry>& adapters);

// Index of the interface the kernel routes an IPv4 target through (netlink route query);
// -1 when the text is no address or there is no route.
int routeInterfaceIndex(const std::string& target);

// The interfaces and adapters of this machine, in index order. False when unreadable.
bool readInterfaceTable(std::vector<InterfaceEntry>& interfaces);
bool readAdapterList(std::vector<AdapterEntry>& adapters);

// The device id for the route towards target (empty on every failure).
void readAdapterMacFor(const std::string& target, std::string& mac);

// The device id for the configured target (device_route_target of service.ini).
void readAdapterMac(std::string& mac);

// Cached device id: computed on the first call and after releaseDeviceMac.
std::string deviceMac();
// The same id as text, the form the service requests and the crash report send.
QString deviceMacText();
void releaseDeviceMac();
