// What the notebook calls a name, as the engine reads it: an ASCII letter or
// "_", then any number of ASCII letters, digits or "_". The colouring, the
// completion and the underlines all take their patterns from here.

const startClass = '[A-Za-z_]';
const partClass = '[A-Za-z0-9_]';

/** A whole text that is a name. */
export const identifierPattern = new RegExp(`^${startClass}${partClass}*$`);
/** A name at the start of a text. */
export const leadingIdentifierPattern = new RegExp(`^${startClass}${partClass}*`);
/** A name anywhere in a text. */
export const identifierRunPattern = new RegExp(`${startClass}${partClass}*`);
/** Pattern sources that hold where no name character stands before, or after. */
export const noNamePartBefore = `(?<!${partClass})`;
export const noNamePartAfter = `(?!${partClass})`;

const startCharacter = new RegExp(`^${startClass}$`);
const partCharacter = new RegExp(`^${partClass}$`);

export function isIdentifierStart(ch: string): boolean {
  return startCharacter.test(ch);
}

export function isIdentifierPart(ch: string): boolean {
  return partCharacter.test(ch);
}

export function isIdentifier(text: string): boolean {
  return identifierPattern.test(text);
}
