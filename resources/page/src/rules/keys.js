// @ts-check
// The name of one parameter: its kind and arguments. It is the topic its controls listen
// to, the key of the pending list and of the sender.
/**
 * @param {string} kind
 * @param {number[]} args
 */
export const keyOf = (kind, args) => `${kind}:${args.join(',')}`;
