#include "app/offline_page.h"

namespace quorvane::app {
namespace {

constexpr std::string_view placeholder = "__TARGET__";

constexpr std::string_view page_template = R"PAGE(<!doctype html>
<html>
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<title>Quorvane</title>
<style>
:root{--bg:#090b11;--card:#10131c;--line:#1e2433;--fg:#e6e9f2;--muted:#7b849c;--accent:#6ea8fe;--accent-ink:#0b1220;color-scheme:dark}
@media (prefers-color-scheme: light){:root{--bg:#f6f7fb;--card:#ffffff;--line:#e2e6f0;--fg:#131722;--muted:#6b7488;--accent:#2f6feb;--accent-ink:#ffffff;color-scheme:light}}
*{box-sizing:border-box}
html,body{height:100%}
body{margin:0;padding:24px;background:var(--bg);color:var(--fg);font:14px/1.6 "Segoe UI",-apple-system,"Noto Sans KR",system-ui,sans-serif;display:grid;place-items:center;user-select:none;-webkit-user-select:none}
.card{width:100%;max-width:430px;background:var(--card);border:1px solid var(--line);border-radius:14px;padding:30px 30px 26px;text-align:center;box-shadow:0 18px 50px rgba(0,0,0,.28)}
.mark{width:46px;height:46px;margin:0 auto 18px;border-radius:12px;border:1px solid var(--line);display:grid;place-items:center;color:var(--muted)}
h1{margin:0 0 8px;font-size:17px;font-weight:600;letter-spacing:-0.01em}
p{margin:0;color:var(--muted);font-size:13px}
.actions{margin-top:22px;display:flex;justify-content:center;gap:8px}
button{font:inherit;font-size:13px;padding:8px 18px;border-radius:8px;border:1px solid transparent;background:var(--accent);color:var(--accent-ink);cursor:pointer;transition:filter .15s ease}
button:hover{filter:brightness(1.08)}
button.ghost{background:transparent;color:var(--muted);border-color:var(--line)}
button.ghost:hover{color:var(--fg)}
.note{margin-top:18px;font-size:11.5px;color:var(--muted);opacity:.75;word-break:break-all;user-select:text;-webkit-user-select:text}
.dot{display:inline-block;width:5px;height:5px;border-radius:50%;background:var(--accent);margin-right:6px;vertical-align:middle;animation:pulse 1.6s ease-in-out infinite}
@keyframes pulse{0%,100%{opacity:.25}50%{opacity:1}}
</style>
</head>
<body>
<main class="card">
<div class="mark" aria-hidden="true"><svg width="22" height="22" viewBox="0 0 24 24" fill="none" stroke="currentColor" stroke-width="1.6" stroke-linecap="round" stroke-linejoin="round"><rect x="2.5" y="4" width="19" height="16" rx="2.5"/><path d="M7 9.5l3 2.5-3 2.5M12.5 15h4.5"/></svg></div>
<h1 id="title"></h1>
<p id="body"></p>
<div class="actions"><button id="retry"></button></div>
<p class="note"><span class="dot"></span><span id="watch"></span></p>
<p class="note" id="target">__TARGET__</p>
</main>
<script>
(function(){
var T={
ko:{title:"화면을 불러오지 못했습니다",body:"Quorvane 창을 여는 데 실패했습니다. 잠시 후 다시 시도하거나, 앱을 다시 실행해 주세요.",retry:"다시 시도",watch:"연결되면 자동으로 돌아갑니다"},
en:{title:"The window could not load",body:"Quorvane failed to open its interface. Try again in a moment, or restart the app.",retry:"Try again",watch:"This returns on its own once it can load"},
ja:{title:"画面を読み込めませんでした",body:"Quorvane の画面を開けませんでした。しばらくしてから再試行するか、アプリを再起動してください。",retry:"再試行",watch:"接続でき次第、自動的に戻ります"},
zh:{title:"无法加载界面",body:"Quorvane 未能打开界面。请稍后重试，或重新启动应用。",retry:"重试",watch:"恢复后将自动返回"}
};
var lang=(navigator.language||"").slice(0,2)||"en";
var t=T[lang]||T.en;
["title","body","retry","watch"].forEach(function(k){document.getElementById(k).textContent=t[k];});
document.getElementById("retry").addEventListener("click",function(){
location.replace(document.getElementById("target").textContent.trim());
});
})();
</script>
</body>
</html>
)PAGE";

}  // namespace

std::string escape_html(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            default: out += c;
        }
    }
    return out;
}

std::string offline_page_text(std::string_view target) {
    std::string page(page_template);
    std::string escaped = escape_html(target);
    for (auto at = page.find(placeholder); at != std::string::npos; at = page.find(placeholder, at + escaped.size())) {
        page.replace(at, placeholder.size(), escaped);
    }
    return page;
}

}  // namespace quorvane::app
