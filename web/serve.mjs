// A static server for the built page, on the loopback address only.
//   node web/serve.mjs [FOLDER] [--port PORT]    (defaults: build-web/web, 8080; 0 picks one)
import { createServer } from "node:http";
import { readFile, stat } from "node:fs/promises";
import { extname, join, normalize, resolve, sep } from "node:path";
import { fileURLToPath } from "node:url";

const TYPES = {
  ".html": "text/html; charset=utf-8",
  ".js": "text/javascript; charset=utf-8",
  ".mjs": "text/javascript; charset=utf-8",
  ".css": "text/css; charset=utf-8",
  ".wasm": "application/wasm",
  ".svg": "image/svg+xml",
  ".png": "image/png",
};

// Resolves with the server once it listens; server.address().port is the port.
export function startServer(folder, port = 0) {
  const root = resolve(folder);
  const server = createServer(async (request, response) => {
    try {
      const path = decodeURIComponent(new URL(request.url, "http://localhost").pathname);
      const file = normalize(join(root, path.endsWith("/") ? `${path}index.html` : path));
      const type = TYPES[extname(file)];
      if (request.method !== "GET" && request.method !== "HEAD") {
        throw Object.assign(new Error("method"), { status: 405 });
      }
      if (!file.startsWith(root + sep) || !type || !(await stat(file)).isFile()) {
        throw Object.assign(new Error("not found"), { status: 404 });
      }
      const body = await readFile(file);
      response.writeHead(200, { "Content-Type": type, "Cache-Control": "no-cache" });
      response.end(request.method === "HEAD" ? undefined : body);
    } catch (error) {
      response.writeHead(error.status ?? 404, { "Content-Type": "text/plain" });
      response.end(error.status === 405 ? "Method not allowed\n" : "Not found\n");
    }
  });
  return new Promise((done, failed) => {
    server.once("error", failed);
    server.listen(port, "127.0.0.1", () => done(server));
  });
}

if (process.argv[1] && resolve(process.argv[1]) === fileURLToPath(import.meta.url)) {
  const args = process.argv.slice(2);
  let folder = "build-web/web";
  let port = 8080;
  for (let i = 0; i < args.length; i += 1) {
    if (args[i] === "--port" || args[i].startsWith("--port=")) {
      const text = args[i].includes("=") ? args[i].slice(7) : args[++i];
      port = /^\d{1,5}$/.test(text ?? "") ? Number(text) : NaN;
      if (!(port <= 65535)) {
        console.error(
          `serve: --port must be a whole number from 0 to 65535, not ${JSON.stringify(text ?? "")}`,
        );
        process.exit(2);
      }
    } else if (args[i] === "--help") {
      console.log("Usage: node web/serve.mjs [FOLDER] [--port PORT]");
      process.exit(0);
    } else {
      folder = args[i];
    }
  }
  startServer(folder, port)
    .then((server) => {
      console.log(`Serving ${folder} on http://127.0.0.1:${server.address().port}/ (Ctrl-C stops)`);
    })
    .catch((error) => {
      console.error(`serve: cannot listen on 127.0.0.1:${port}: ${error.message}`);
      process.exit(1);
    });
}
