// Preloaded into a process by a test: a resolver whose answers the test writes. The file that
// NBR_TEST_RESOLVE names holds a line per name, "<name> <answer> [<answer> ...]"; names match
// without regard to case. The Nth look-up of a name gets the Nth answer, the last repeating;
// the count starts again whenever the answers on that name's line change. An answer is a
// comma-separated list of numeric addresses, "none" (no such name) or "silent" (never
// answers). Each look-up of a listed name adds the name as a line to "<file>.asked". Other
// names, and everything while the variable is unset, go to the real resolver.
#include <arpa/inet.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

using GetAddrInfo = int (*)(const char*, const char*, const addrinfo*, addrinfo**);
using FreeAddrInfo = void (*)(addrinfo*);

GetAddrInfo RealGetAddrInfo() {
  static const auto real = reinterpret_cast<GetAddrInfo>(dlsym(RTLD_NEXT, "getaddrinfo"));
  return real;
}

FreeAddrInfo RealFreeAddrInfo() {
  static const auto real = reinterpret_cast<FreeAddrInfo>(dlsym(RTLD_NEXT, "freeaddrinfo"));
  return real;
}

// Never destroyed: resolver threads may still call in while the process exits.
struct State {
  std::mutex lock;
  std::map<std::string, std::pair<std::string, int>> asked;  // name -> (its answers as written, look-ups)
  std::set<const addrinfo*> ours;                            // heads of the lists made here
};

State& Shared() {
  static State* state = new State;
  return *state;
}

std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// The answers written for `name`, and the line's text after the name; nothing when unlisted.
bool Listed(const std::string& file, const std::string& name, std::vector<std::string>& answers, std::string& written) {
  std::ifstream in(file);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream words(line);
    std::string first;
    if (!(words >> first) || strcasecmp(first.c_str(), name.c_str()) != 0) continue;
    answers.clear();
    for (std::string answer; words >> answer;) answers.push_back(answer);
    if (answers.empty()) continue;
    written = line.substr(line.find(first) + first.size());
    return true;
  }
  return false;
}

// The port `service` names, or an EAI_ error.
int PortOf(const char* service, const addrinfo* hints, int socktype, std::uint16_t& port) {
  port = 0;
  if (service == nullptr || *service == '\0') return 0;
  char* end = nullptr;
  errno = 0;
  const long number = std::strtol(service, &end, 10);
  if (*end == '\0' && errno == 0 && number >= 0 && number <= 65535) {
    port = static_cast<std::uint16_t>(number);
    return 0;
  }
  if (hints != nullptr && (hints->ai_flags & AI_NUMERICSERV) != 0) return EAI_NONAME;
  servent entry{};
  servent* found = nullptr;
  char buffer[1024];
  getservbyname_r(service, socktype == SOCK_DGRAM ? "udp" : "tcp", &entry, buffer, sizeof buffer, &found);
  if (found == nullptr) return EAI_SERVICE;
  port = ntohs(static_cast<std::uint16_t>(found->s_port));
  return 0;
}

struct Address {
  int family;
  sockaddr_storage storage;
  socklen_t length;
};

bool Parse(std::string text, Address& address) {
  if (text.size() > 2 && text.front() == '[' && text.back() == ']') text = text.substr(1, text.size() - 2);
  address = {};
  auto* v4 = reinterpret_cast<sockaddr_in*>(&address.storage);
  auto* v6 = reinterpret_cast<sockaddr_in6*>(&address.storage);
  if (inet_pton(AF_INET, text.c_str(), &v4->sin_addr) == 1) {
    address.family = v4->sin_family = AF_INET;
    address.length = sizeof(sockaddr_in);
    return true;
  }
  if (inet_pton(AF_INET6, text.c_str(), &v6->sin6_addr) == 1) {
    address.family = v6->sin6_family = AF_INET6;
    address.length = sizeof(sockaddr_in6);
    return true;
  }
  return false;
}

void FreeOurs(addrinfo* list) {
  while (list != nullptr) {
    addrinfo* next = list->ai_next;
    std::free(list->ai_canonname);
    std::free(list);
    list = next;
  }
}

int Answer(const char* node, const std::string& answer, const char* service, const addrinfo* hints, addrinfo** result) {
  const int family = hints != nullptr ? hints->ai_family : AF_UNSPEC;
  const int flags = hints != nullptr ? hints->ai_flags : 0;
  const int socktype = hints != nullptr && hints->ai_socktype != 0 ? hints->ai_socktype : SOCK_STREAM;
  const int protocol = hints != nullptr && hints->ai_protocol != 0 ? hints->ai_protocol
                       : socktype == SOCK_STREAM                  ? IPPROTO_TCP
                       : socktype == SOCK_DGRAM                   ? IPPROTO_UDP
                                                                  : 0;
  if (family != AF_UNSPEC && family != AF_INET && family != AF_INET6) return EAI_FAMILY;
  std::uint16_t port = 0;
  if (const int error = PortOf(service, hints, socktype, port); error != 0) return error;

  std::vector<Address> addresses;
  std::istringstream list(answer);
  bool anyV6 = false;
  for (std::string text; std::getline(list, text, ',');) {
    Address address;
    if (!Parse(text, address)) return EAI_FAIL;
    anyV6 = anyV6 || address.family == AF_INET6;
    addresses.push_back(address);
  }
  std::vector<Address> kept;
  for (Address address : addresses) {
    if (family == AF_INET6 && address.family == AF_INET) {
      // An IPv4 answer reaches an IPv6-only caller only as an IPv4-mapped address.
      if ((flags & AI_V4MAPPED) == 0 || (anyV6 && (flags & AI_ALL) == 0)) continue;
      const in_addr v4 = reinterpret_cast<const sockaddr_in*>(&address.storage)->sin_addr;
      address.storage = {};
      auto* v6 = reinterpret_cast<sockaddr_in6*>(&address.storage);
      v6->sin6_family = AF_INET6;
      v6->sin6_addr.s6_addr[10] = v6->sin6_addr.s6_addr[11] = 0xff;
      std::memcpy(&v6->sin6_addr.s6_addr[12], &v4, sizeof v4);
      address.family = AF_INET6;
      address.length = sizeof(sockaddr_in6);
    } else if (family != AF_UNSPEC && address.family != family) {
      continue;
    }
    if (address.family == AF_INET) reinterpret_cast<sockaddr_in*>(&address.storage)->sin_port = htons(port);
    else reinterpret_cast<sockaddr_in6*>(&address.storage)->sin6_port = htons(port);
    kept.push_back(address);
  }
  if (kept.empty()) return EAI_NONAME;

  // One allocation per entry, the address right behind it, as the real resolver lays it out.
  addrinfo* head = nullptr;
  addrinfo** tail = &head;
  for (const Address& address : kept) {
    auto* entry = static_cast<addrinfo*>(std::calloc(1, sizeof(addrinfo) + sizeof(sockaddr_storage)));
    if (entry == nullptr) {
      FreeOurs(head);
      return EAI_MEMORY;
    }
    entry->ai_family = address.family;
    entry->ai_socktype = socktype;
    entry->ai_protocol = protocol;
    entry->ai_addrlen = address.length;
    entry->ai_addr = reinterpret_cast<sockaddr*>(entry + 1);
    std::memcpy(entry->ai_addr, &address.storage, address.length);
    if (head == nullptr && (flags & AI_CANONNAME) != 0) entry->ai_canonname = strdup(node);
    *tail = entry;
    tail = &entry->ai_next;
  }
  {
    const std::lock_guard<std::mutex> hold(Shared().lock);
    Shared().ours.insert(head);
  }
  *result = head;
  return 0;
}

}  // namespace

extern "C" int getaddrinfo(const char* node, const char* service, const addrinfo* hints, addrinfo** result) {
  const char* file = std::getenv("NBR_TEST_RESOLVE");
  // A numeric-only look-up asks no resolver.
  const bool numericOnly = hints != nullptr && (hints->ai_flags & AI_NUMERICHOST) != 0;
  std::vector<std::string> answers;
  std::string written;
  if (node == nullptr || file == nullptr || *file == '\0' || numericOnly || !Listed(file, node, answers, written))
    return RealGetAddrInfo()(node, service, hints, result);

  std::string answer;
  {
    State& state = Shared();
    const std::lock_guard<std::mutex> hold(state.lock);
    auto& [seen, times] = state.asked[Lower(node)];
    if (seen != written) {
      seen = written;
      times = 0;
    }
    answer = answers[std::min<std::size_t>(static_cast<std::size_t>(times), answers.size() - 1)];
    ++times;
    const std::string line = std::string(node) + "\n";
    const int log = open((std::string(file) + ".asked").c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (log >= 0) {
      if (write(log, line.data(), line.size()) < 0) {
      }
      close(log);
    }
  }
  if (strcasecmp(answer.c_str(), "none") == 0) return EAI_NONAME;
  if (strcasecmp(answer.c_str(), "silent") == 0) {
    // A resolver that drops the query: the caller's own time limit is all that ends the wait.
    for (;;) sleep(3600);
  }
  return Answer(node, answer, service, hints, result);
}

extern "C" void freeaddrinfo(addrinfo* list) {
  bool mine = false;
  {
    State& state = Shared();
    const std::lock_guard<std::mutex> hold(state.lock);
    mine = state.ours.erase(list) > 0;
  }
  if (mine) FreeOurs(list);
  else RealFreeAddrInfo()(list);
}
