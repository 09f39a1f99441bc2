// A static file server for the tests: serves a folder from 127.0.0.1 on a free port.
'use strict';
const http = require('http');
const fs = require('fs');
const path = require('path');

const TYPES = {'.html': 'text/html; charset=utf-8', '.js': 'text/javascript', '.css': 'text/css',
  '.wasm': 'application/wasm', '.json': 'application/json', '.ttf': 'font/ttf', '.txt': 'text/plain'};

// Starts serving `root`, and each file of `extra` ({'/name': file}) at its path as if it were in
// `root`; resolves with the server and its URL.
function serve(root, extra = {}) {
  const server = http.createServer((request, response) => {
    const url = new URL(request.url, 'http://127.0.0.1');
    const pathname = decodeURIComponent(url.pathname === '/' ? '/index.html' : url.pathname);
    const file = extra[pathname] || path.join(root, pathname);
    if ((!extra[pathname] && !file.startsWith(root)) || !fs.existsSync(file) || !fs.statSync(file).isFile()) {
      response.writeHead(404);
      response.end();
      return;
    }
    response.writeHead(200, {'Content-Type': TYPES[path.extname(file)] || 'application/octet-stream'});
    fs.createReadStream(file).pipe(response);
  });
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => {
    resolve({server, url: `http://127.0.0.1:${server.address().port}/`});
  }));
}

module.exports = {serve};
