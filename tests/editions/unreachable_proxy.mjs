// A proxy through which the platform cannot be reached: it writes the first line of each request
// (for https, the CONNECT line naming the host) to the log and closes the connection unanswered.
// Usage: node unreachable_proxy.mjs PORT LOG
import { appendFileSync } from "node:fs";
import { createServer } from "node:net";

const [port, log] = process.argv.slice(2);
createServer((socket) => {
  let head = "";
  socket.on("data", (chunk) => {
    head += chunk.toString("latin1");
    const end = head.indexOf("\r\n");
    if (end < 0 && head.length < 8192) return;
    appendFileSync(log, head.slice(0, end < 0 ? 200 : end) + "\n");
    socket.destroy();
  });
  socket.on("error", () => {});
}).listen(Number(port), "127.0.0.1", () => appendFileSync(log, "listening\n"));
