// A stand-in for JATOS's jatos.js, served by the browser tests in its place (JATOS itself is a Java
// server). It keeps to the library's documented interface: jatos.onLoad(callback) calls back once
// the library is ready, and nothing else may be called before; jatos.urlQueryParameters is the study
// link's query as an object; uploadResultFile(obj, filename), submitResultData(data) and
// endStudy(successful, message) return promises. endStudy then leaves the page for an end page, as
// JATOS does (here the page's body is replaced, so that the test can still read the calls).
//
// What it does is set by the test before the page loads (window.jatosStandIn):
//   query        the study link's query, {name: value}; default {}
//   failUpload   a suffix: an upload whose filename ends with it rejects, as on a server error
// Each call is kept in window.jatosCalls: [name, ...arguments], an upload's blob as its text.
'use strict';
(function () {
  const settings = window.jatosStandIn || {};
  let ready = false;
  window.jatosCalls = [];
  const whenReady = (name) => {
    if (!ready) throw new Error(`jatos.${name} called before jatos.onLoad's callback`);
  };
  window.jatos = {
    urlQueryParameters: {},
    onLoad(callback) {
      window.jatosCalls.push(['onLoad']);
      setTimeout(() => {
        jatos.urlQueryParameters = Object.assign({}, settings.query || {});
        ready = true;
        callback();
      }, 0);
    },
    async uploadResultFile(obj, filename) {
      whenReady('uploadResultFile');
      const text = obj instanceof Blob
        ? new TextDecoder('utf-8', {ignoreBOM: true}).decode(new Uint8Array(await obj.arrayBuffer())) : String(obj);
      window.jatosCalls.push(['uploadResultFile', filename, text]);
      if (settings.failUpload && filename.endsWith(settings.failUpload)) {
        throw new Error('Error uploading file: 500 Internal Server Error');
      }
      return 'success';
    },
    async submitResultData(data) {
      whenReady('submitResultData');
      window.jatosCalls.push(['submitResultData', data]);
      return 'success';
    },
    async endStudy(...args) {
      whenReady('endStudy');
      window.jatosCalls.push(['endStudy', ...args]);
      // JATOS's end page.
      document.body.replaceChildren(document.createTextNode('This study is finished. Thank you for your participation.'));
      return 'success';
    },
  };
})();
