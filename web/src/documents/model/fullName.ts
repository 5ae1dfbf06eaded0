/** The name a profile menu shows: first and last name, or the e-mail address when both are blank. */
export function fullName(user: { wosFirstName: string; wosLastName: string; email: string }): string {
  return `${user.wosFirstName} ${user.wosLastName}`.trim() || user.email;
}
