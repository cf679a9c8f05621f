// The page's layers, as dependency-cruiser checks them: data flows one way, from the
// network and the user's hand through the actions into the store, and from the store into
// the views.
//   rules/    pure: the unit's vocabularies, steps, encodings; import nothing of the page
//   store/    the state with its topics; imports rules
//   net/      API client, sender, polls, feed; imports the store and rules
//   actions/  change the store and notify; import the store, rules and net, never the page
//   widgets/  generic controls; import rules, the store and other widgets
//   views/    draw what they subscribe to and call actions; no view imports another, none the network
//   main.js   wires the network to the actions and builds the views; imported by none
const layer = name => `^src/${name}/`;
module.exports = {
  forbidden: [
    { name: 'no-cycle', severity: 'error', comment: 'An import cycle ties modules that should stand apart.',
      from: {}, to: { circular: true } },
    { name: 'rules-are-pure', severity: 'error', comment: 'Rules import nothing of the page but rules.',
      from: { path: layer('rules') }, to: { path: '^src/', pathNot: layer('rules') } },
    { name: 'store-on-rules', severity: 'error', comment: 'The store imports only rules.',
      from: { path: layer('store') }, to: { path: '^src/', pathNot: `${layer('store')}|${layer('rules')}` } },
    { name: 'net-on-store', severity: 'error', comment: 'The network layer imports only the store, rules and itself.',
      from: { path: layer('net') }, to: { path: '^src/', pathNot: `${layer('net')}|${layer('store')}|${layer('rules')}` } },
    { name: 'actions-not-page', severity: 'error', comment: 'Actions change the store; they never touch the page.',
      from: { path: layer('actions') }, to: { path: `${layer('views')}|${layer('widgets')}|^src/main\\.js$` } },
    { name: 'widgets-generic', severity: 'error', comment: 'Widgets know no view, action or request.',
      from: { path: layer('widgets') }, to: { path: `${layer('views')}|${layer('actions')}|${layer('net')}|^src/main\\.js$` } },
    { name: 'views-apart', severity: 'error', comment: 'No view imports another: they meet in the store.',
      from: { path: layer('views') }, to: { path: layer('views') } },
    { name: 'views-call-actions', severity: 'error', comment: 'Views ask the program through actions.',
      from: { path: layer('views') }, to: { path: layer('net') } },
    { name: 'views-from-main', severity: 'error', comment: 'Only main.js imports a view.',
      from: { pathNot: '^src/main\\.js$' }, to: { path: layer('views') } },
    { name: 'in-a-layer', severity: 'error', comment: 'Every module lives in one of the layers\' folders.',
      from: { path: '^src/', pathNot: '^src/(rules|store|net|actions|widgets|views)/|^src/main\\.js$' }, to: {} },
    { name: 'main-imported-by-none', severity: 'error', from: {}, to: { path: '^src/main\\.js$' } },
    { name: 'no-unknown-module', severity: 'error', comment: 'Every import names a module that exists.',
      from: {}, to: { couldNotResolve: true } },
  ],
  options: {
    doNotFollow: { path: 'node_modules' },
    includeOnly: '^src/',
  },
};
