/*
 * Supplies the console's style sheet and browser script as raw string literals built into the
 * program, so neither is read from disk at run time. Both functions return a view of static
 * storage, which stays valid for the life of the program and needs no freeing. The view's length
 * is found by scanning to the terminating zero, so a zero byte inside a literal would cut the text
 * short. The two texts meet the pages through element ids, class names and data attributes;
 * renaming one in the markup silently disables the matching rule or handler.
 */
#include "ConsoleAssets.h"

namespace quorvane::services::admin {

// The text may hold quotes and parentheses freely, but a closing parenthesis followed by css and a
// double quote would end the literal early. Questions and answers use pre-wrap because HTML would
// otherwise collapse their line breaks and runs of spaces into single spaces. The chart box needs
// both its relative position and its fixed height: the script turns the aspect ratio off, so
// Chart.js takes the canvas size from this container. The automatic left margin on the sign-out
// item takes up the free space in the bar and pushes it to the right edge.
std::string_view ConsoleStyleSheet() {
    return R"css(
body { font: 15px/1.45 "Noto Sans CJK SC", "Noto Sans", sans-serif; margin: 0; color: #1d2430; background: #f6f7f9; }
nav { display: flex; gap: 1.2em; align-items: center; padding: .6em 1.5em; background: #23344d; }
nav a { color: #fff; text-decoration: none; }
nav a:hover { text-decoration: underline; }
nav .signout { margin-left: auto; color: #c9d3e0; }
main { padding: 1em 1.5em 3em; max-width: 80em; }
h1 { font-size: 1.4em; margin: .3em 0 .8em; }
table { border-collapse: collapse; width: 100%; background: #fff; margin: .6em 0; }
th, td { text-align: left; vertical-align: top; padding: .35em .6em; border-bottom: 1px solid #e1e5ea; }
th { background: #eef1f5; font-weight: 600; }
td.answer, dd.answer, span.answer { color: #28507a; white-space: pre-wrap; }
td.question, dd.question { white-space: pre-wrap; }
.near { color: #7a5b28; font-size: .9em; }
.notice { background: #e4f3e6; border-left: 4px solid #3a8a45; padding: .5em .8em; }
.problem { background: #fbe9e7; border-left: 4px solid #b3392b; padding: .5em .8em; }
form.signin, form.entry { display: grid; gap: .7em; max-width: 36em; }
form.entry textarea { width: 100%; min-height: 4em; font: inherit; }
label { display: grid; gap: .2em; }
input, textarea, button { font: inherit; }
button { padding: .25em .9em; border: 1px solid #23344d; background: #23344d; color: #fff; border-radius: 3px; cursor: pointer; }
button.quiet { background: #fff; color: #23344d; }
button.danger { background: #b3392b; border-color: #b3392b; }
form.fill { display: flex; gap: .4em; margin-bottom: .3em; }
form.search { display: flex; gap: .4em; max-width: 40em; }
form.search input { flex: 1; }
.hitrate strong { font-size: 1.3em; }
.chart { position: relative; height: 320px; background: #fff; padding: .5em; }
p.quiet { color: #6b7a90; }
)css";
}

// XMLHttpRequest follows redirects by itself, so upload() compares the final path with the form's
// and navigates when they differ. Otherwise it swaps in the answered body; the document's submit
// listener survives that, but the load handlers don't run again. With 3 of 12 MB sent, the bar
// shows floor(100 * 3 / 12) = 25 %; the total counts the whole multipart body, slightly more than
// the file. Apply isn't prevented, so the browser still posts it after its button is disabled
// against a second click. The chart waits for the window's load event, by which time the library's
// script has run.
std::string_view ConsoleScript() {
    return R"js("use strict";
// Nothing here is needed to use the console: every page works without it.
document.addEventListener("DOMContentLoaded", () => {
    const search = document.querySelector("form.search input[name=q]");
    if (search && !search.value) {
        search.focus();
    }
});

// An import's progress: the upload's share sent, then the server's reading
// and checking, then the preview it answers in place of this page. Without
// the script the same form posts as any other, with no progress shown.
const megabytes = (bytes) => (bytes / (1024 * 1024)).toFixed(1) + " MB";

function showProgress(text, percent) {
    const line = document.getElementById("progress");
    if (!line) {
        return;
    }
    line.hidden = false;
    const bar = line.querySelector("progress");
    if (percent === undefined) {
        bar.removeAttribute("value");  // indeterminate: the server is at work
    } else {
        bar.value = percent;
    }
    line.querySelector("span").textContent = text;
}

function upload(form) {
    const button = form.querySelector("button");
    button.disabled = true;
    const request = new XMLHttpRequest();
    request.open("POST", form.action);
    request.upload.addEventListener("progress", (sent) => {
        if (sent.lengthComputable) {
            const percent = Math.floor(100 * sent.loaded / sent.total);
            showProgress("Sending: " + percent + " % of " + megabytes(sent.total), percent);
        }
    });
    request.upload.addEventListener("load", () => showProgress("Reading and checking the rows…"));
    request.addEventListener("load", () => {
        if (new URL(request.responseURL).pathname !== new URL(form.action).pathname) {
            window.location.assign(request.responseURL);  // redirected, to sign in again
            return;
        }
        const answer = new DOMParser().parseFromString(request.responseText, "text/html");
        document.title = answer.title;
        document.body.replaceWith(document.adoptNode(answer.body));
    });
    request.addEventListener("error", () => {
        button.disabled = false;
        showProgress("The upload broke off before the server answered; try again.", 0);
    });
    showProgress("Sending…", 0);
    request.send(new FormData(form));
}

// Delegated, so the preview that replaces the upload page is covered too.
document.addEventListener("submit", (event) => {
    const form = event.target;
    if (form.id === "upload") {
        event.preventDefault();
        upload(form);
    } else if (form.id === "apply") {
        form.querySelector("button").disabled = true;
        showProgress("Applying " + form.dataset.rows + " rows to the bank in one transaction…");
    }
});

// The overview's chart, from the numbers the page carries; the table below
// it holds the same numbers.
window.addEventListener("load", () => {
    const data = document.getElementById("usage-data");
    const canvas = document.getElementById("usage-chart");
    if (!data || !canvas || !window.Chart) {
        return;
    }
    const usage = JSON.parse(data.textContent);
    const line = (label, values, color) =>
        ({label, data: values, borderColor: color, backgroundColor: color, tension: 0.2});
    new window.Chart(canvas, {
        type: "line",
        data: {
            labels: usage.days,
            datasets: [
                line("Questions", usage.questions, "#23344d"),
                line("Exact", usage.exact, "#3a8a45"),
                line("Near", usage.near, "#c08a1e"),
                line("Unanswered", usage.unanswered, "#b3392b"),
                line("Requests", usage.requests, "#6b7a90"),
                line("Machines", usage.machines, "#8a4fb3"),
            ],
        },
        options: {animation: false, maintainAspectRatio: false, interaction: {mode: "index"}},
    });
});
)js";
}

}  // namespace quorvane::services::admin
