// Device identity: the hardware address of the interface that carries the route to a public
// address, found with a netlink route query and the adapter addresses under /sys/class/net.
#include <arpa/inet.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <net/if.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <QDebug>
#include <QFile>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <optional>

#include "ServiceConfig.h"
#include "myutils.h"

namespace {

// Finds the hardware address that stands for this device and keeps it for the life of the process.
// A lookup asks the kernel which interface routes to a configured IPv4 target, lists the
// interfaces and their sysfs addresses, and formats the address of the match. The result is cached
// behind g_deviceMutex, so later callers get the stored text until the cache is released. Failures
// along the way end in an empty string, not in an error for the caller.
std::mutex g_deviceMutex;
// No value means no lookup has run yet; an empty string means one ran and found nothing, and that
// result is kept too.
std::optional<std::string> g_deviceMac;

// Adapter names are matched as substrings of interface names; the braces keep "eth1" from
// matching inside "eth10", as the braced identifiers of other systems do.
std::string bracedName(const char* name) { return std::string("{") + name + "}"; }

// Gives 0 to 15 for a hex digit in either case, so 'b' becomes 98 - 97 + 10 = 11, and -1 for other
// characters.
int parseHexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// "0a:1b:2c:3d:4e:5f" -> bytes; an empty or malformed text gives no bytes.
std::vector<uint8_t> parseSysfsAddress(const QByteArray& text) {
  std::vector<uint8_t> bytes;
  const QList<QByteArray> parts = text.trimmed().split(':');
  for (const QByteArray& part : parts) {
    // Splitting an empty text still gives one part of size 0, so this check also rejects empty
    // input.
    if (part.size() != 2) return {};
    const int hi = parseHexDigit(part[0]), lo = parseHexDigit(part[1]);
    if (hi < 0 || lo < 0) return {};
    // "1b" gives 1 * 16 + 11 = 27. The number of parts is not checked here; formatMac decides
    // whether there are enough.
    bytes.push_back(static_cast<uint8_t>(hi * 16 + lo));
  }
  return bytes;
}

}  // namespace

std::string formatMac(const std::vector<uint8_t>& address) {
  if (address.size() < 6) return {};
  // Six pairs and five dashes take 17 characters, plus the terminating zero.
  char text[18];
  std::snprintf(text, sizeof(text), "%02X-%02X-%02X-%02X-%02X-%02X", address[0], address[1],
                address[2], address[3], address[4], address[5]);
  return text;
}

// An index that is not in the table falls back to the first entry, which is the lowest index when
// the table comes from readInterfaceTable. The first adapter whose name matches decides, even if
// its address is too short and formats to empty text.
std::string selectAdapterMac(int bestIndex, const std::vector<InterfaceEntry>& interfaces,
                             const std::vector<AdapterEntry>& adapters) {
  if (interfaces.empty()) return {};
  auto chosen = std::find_if(interfaces.begin(), interfaces.end(),
                             [&](const InterfaceEntry& e) { return e.index == bestIndex; });
  const std::string& interfaceName =
      (chosen != interfaces.end() ? *chosen : interfaces.front()).name;
  for (const AdapterEntry& adapter : adapters) {
    if (interfaceName.find(adapter.name) != std::string::npos) return formatMac(adapter.address);
  }
  return {};
}

// Takes a dotted IPv4 address, not a host name, and returns the outgoing interface index, or -1 on
// any failure.
int routeInterfaceIndex(const std::string& target) {
  in_addr dst{};
  if (target.empty() || inet_pton(AF_INET, target.c_str(), &dst) != 1) return -1;

  const int fd = socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_ROUTE);
  if (fd < 0) return -1;
  // Closes the socket on every return path below.
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  timeval timeout{2, 0};  // the kernel answers at once; never wait forever
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof(timeout));

  struct {
    nlmsghdr header;
    rtmsg route;
    char attrs[64];
  } request{};
  request.header.nlmsg_len = NLMSG_LENGTH(sizeof(rtmsg));
  request.header.nlmsg_type = RTM_GETROUTE;
  request.header.nlmsg_flags = NLM_F_REQUEST;
  request.header.nlmsg_seq = 1;
  request.route.rtm_family = AF_INET;
  // A prefix length of 32 asks for the route to this one host.
  request.route.rtm_dst_len = 32;
  auto* attr = reinterpret_cast<rtattr*>(reinterpret_cast<char*>(&request) +
                                         NLMSG_ALIGN(request.header.nlmsg_len));
  attr->rta_type = RTA_DST;
  attr->rta_len = RTA_LENGTH(sizeof(dst));
  std::memcpy(RTA_DATA(attr), &dst, sizeof(dst));
  // The total must cover the attribute as well: 28 bytes of header and route plus 8 for the
  // attribute make 36.
  request.header.nlmsg_len = NLMSG_ALIGN(request.header.nlmsg_len) + RTA_ALIGN(attr->rta_len);

  sockaddr_nl kernel{};
  kernel.nl_family = AF_NETLINK;
  if (sendto(fd, &request, request.header.nlmsg_len, 0, reinterpret_cast<sockaddr*>(&kernel),
             sizeof(kernel)) < 0) {
    return -1;
  }
  // The buffer is read through nlmsghdr pointers, so it needs that type's alignment.
  alignas(nlmsghdr) char reply[8192];
  ssize_t len;
  do {
    len = recv(fd, reply, sizeof(reply), 0);
  } while (len < 0 && errno == EINTR);
  if (len <= 0) return -1;
  for (auto* h = reinterpret_cast<nlmsghdr*>(reply); NLMSG_OK(h, static_cast<unsigned>(len));
       h = NLMSG_NEXT(h, len)) {
    if (h->nlmsg_type == NLMSG_ERROR || h->nlmsg_type == NLMSG_DONE) return -1;
    if (h->nlmsg_type != RTM_NEWROUTE) continue;
    auto* route = static_cast<rtmsg*>(NLMSG_DATA(h));
    // RTN_LOCAL is accepted too: it is the answer when the target is one of this machine's own
    // addresses.
    if (route->rtm_type != RTN_UNICAST && route->rtm_type != RTN_LOCAL) return -1;
    int attrLen = static_cast<int>(RTM_PAYLOAD(h));
    for (auto* a = RTM_RTA(route); RTA_OK(a, attrLen); a = RTA_NEXT(a, attrLen)) {
      if (a->rta_type == RTA_OIF && RTA_PAYLOAD(a) >= sizeof(int)) {
        int index;
        std::memcpy(&index, RTA_DATA(a), sizeof(index));
        return index;
      }
    }
  }
  return -1;
}

bool readInterfaceTable(std::vector<InterfaceEntry>& interfaces) {
  interfaces.clear();
  struct if_nameindex* table = if_nameindex();
  if (!table) return false;
  // The table ends with an entry whose index is 0 and whose name is null.
  for (struct if_nameindex* e = table; e->if_index != 0 || e->if_name != nullptr; ++e) {
    interfaces.push_back({static_cast<int>(e->if_index), bracedName(e->if_name)});
  }
  if_freenameindex(table);
  std::sort(interfaces.begin(), interfaces.end(),
            [](const InterfaceEntry& a, const InterfaceEntry& b) { return a.index < b.index; });
  return true;
}

bool readAdapterList(std::vector<AdapterEntry>& adapters) {
  adapters.clear();
  std::vector<InterfaceEntry> interfaces;
  if (!readInterfaceTable(interfaces)) return false;
  for (const InterfaceEntry& e : interfaces) {
    // Strips the braces for the sysfs path: "{eth0}" has 6 characters, so 4 are taken from
    // position 1.
    const std::string name = e.name.substr(1, e.name.size() - 2);
    QFile file(QStringLiteral("/sys/class/net/%1/address").arg(QString::fromStdString(name)));
    // An interface without a readable address file is left out; the list as a whole still
    // succeeds.
    if (!file.open(QIODevice::ReadOnly)) continue;
    adapters.push_back({e.name, parseSysfsAddress(file.readAll())});
  }
  return true;
}

void readAdapterMacFor(const std::string& target, std::string& mac) {
  mac.clear();
  std::vector<AdapterEntry> adapters;
  if (!readAdapterList(adapters)) return;
  const int best = routeInterfaceIndex(target);
  // Without a route there is no address at all; the first-entry fallback in selectAdapterMac is
  // not reached.
  if (best < 0) return;
  std::vector<InterfaceEntry> interfaces;
  if (!readInterfaceTable(interfaces)) {
    std::printf("  if_nameindex failed with error: %d\n", errno);
    return;
  }
  qDebug() << " Num Adapters:" << interfaces.size();
  mac = selectAdapterMac(best, interfaces, adapters);
}

void readAdapterMac(std::string& mac) {
  // Trimming matters because inet_pton rejects surrounding spaces.
  readAdapterMacFor(applicationServiceConfig().deviceRouteTarget.trimmed().toStdString(), mac);
}

// The lock is held during the whole lookup, so threads that arrive together wait for one query and
// share its result.
std::string deviceMac() {
  std::lock_guard<std::mutex> lock(g_deviceMutex);
  if (!g_deviceMac) {
    std::string mac;
    readAdapterMac(mac);
    g_deviceMac = mac;
  }
  return *g_deviceMac;
}

QString deviceMacText() { return QString::fromLocal8Bit(deviceMac().c_str()); }

void releaseDeviceMac() {
  std::lock_guard<std::mutex> lock(g_deviceMutex);
  g_deviceMac.reset();
}
