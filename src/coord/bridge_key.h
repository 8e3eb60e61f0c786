#pragma once
// The check of the requests that the remote bridge writes into a pane's output. Whatever a pane
// shows could hold such a request: a file shown with `cat`, a program's output, a page in a text
// browser, a typescript of another run's pane. So each request is signed with a key that the back
// end made for that one request and put in ~/.quorvane on the pane's host over the pane's own SSH
// connection, where only the remote user can read it: a request signed for one run or connection,
// or one signed a while ago, finds no key here that signs it.
#include <boost/asio/awaitable.hpp>
#include <string>
#include <string_view>

namespace quorvane::coord {

class CoordState;

// A request as the pane caught it: the bridge's id, the Base64 body exactly as sent, and the
// signature, the SHA-256 in lower-case hexadecimal of "KEY;ID;BODY;KEY".
struct SignedRequest {
    std::string id;
    std::string body;
    std::string mac;
};

// The longest body taken, as the page takes no longer sequence.
inline constexpr std::size_t max_signed_body_chars = 65'536;

// Puts a fresh key for the bridge request `id` in ~/.quorvane/key-<id> on the host of
// `session_id`, when that is an SSH session of a saved server whose pane takes part in
// coordination, which is on. For any other pane nothing is read or written on its host.
boost::asio::awaitable<void> issue_bridge_key(CoordState& state, std::string_view session_id, std::string_view id);

// True when the key handed out for this request's id in `session_id` signs it and is no older than
// its lifetime. The key is used up either way: no request of that id runs again.
bool verify_bridge_request(CoordState& state, std::string_view session_id, const SignedRequest& request);

// 64 lower-case hexadecimal digits: the form of a key and of a signature.
bool is_hex_256(std::string_view text);

// The signature of a request: the SHA-256 of "KEY;ID;BODY;KEY" in lower-case hexadecimal.
std::string bridge_mac(std::string_view key, std::string_view id, std::string_view body);

// Whether `key` signs `request`; compared in constant time.
bool bridge_mac_matches(std::string_view key, const SignedRequest& request);

}  // namespace quorvane::coord
